# The fuzz target over EXIF and colour profiles read from photographs (Exiv2,
# libjpeg's saved markers, libtiff's ICC tag); scripts/fuzz-exif.sh runs it.
find_package(exiv2 CONFIG REQUIRED)
target_link_libraries(fuzz_engine PUBLIC exiv2lib)
add_executable(fuzz_exif_reader ${CMAKE_CURRENT_LIST_DIR}/fuzz_exif_reader.cpp)
target_link_libraries(fuzz_exif_reader PRIVATE fuzz_scripted_host)
target_link_options(fuzz_exif_reader PRIVATE -fsanitize=fuzzer,address,undefined)
