# Helpers of the benchmark scripts (sourced, not run).

# Sets `focal` (mm) and `views` (the photographs' paths in stitching order)
# from the truth.json of a sample folder made by scripts/make-samples.py.
read_views() {
  mapfile -t views < <(/usr/bin/python3 -c '
import json, sys
t = json.load(open(sys.argv[1] + "/truth.json"))
print(t["focal_mm"])
for v in t["views"]: print(sys.argv[1] + "/" + v["file"])' "$1")
  focal=${views[0]}
  views=("${views[@]:1}")
}

# "SECONDS KIB" of a /usr/bin/time -v report.
time_figures() {
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
              /Maximum resident set size/ { k = $2 } END { printf "%.2f %d\n", s, k }' "$1"
}
