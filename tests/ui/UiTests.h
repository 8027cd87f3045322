#pragma once
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The widget test classes by name; each registers itself.
using UiTestFactory = std::function<std::unique_ptr<QObject>()>;
std::map<std::string, UiTestFactory>& UiTests();

struct CUiTestRegistration {
    CUiTestRegistration(const char* name, UiTestFactory make) { UiTests()[name] = std::move(make); }
};
#define REGISTER_UI_TEST(Class) \
    static CUiTestRegistration s_registration##Class(#Class, [] { return std::unique_ptr<QObject>(new Class); })

// Makes a German locale (decimal comma) the process's, generated into the
// build folder when the system has none; false when it cannot be made.
bool PrepareGermanLocale();
