#include <QDoubleValidator>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "UiTests.h"
#include "ui/CNumberLocale.h"

// The test program made the German locale the user's before the QApplication
// existed and applied the number rule after it, as the program does.
class NumberLocaleTest : public QObject {
    Q_OBJECT
private slots:
    void NumbersStayInTheCLocale();
};

void NumberLocaleTest::NumbersStayInTheCLocale() {
    const char* all = std::setlocale(LC_ALL, nullptr);
    if (!std::strstr(all, "de_DE")) QSKIP("no German locale could be made");
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));   // the user's locale is German
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 2.5);
    QCOMPARE(QString(text), QStringLiteral("2.50"));
    QCOMPARE(std::strtod("0.25", nullptr), 0.25);
    QDoubleValidator validator(0.0, 10.0, 2);
    validator.setLocale(CNumberLocale::ForFields());
    QString input = QStringLiteral("1.25");
    int pos = 0;
    QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
}

REGISTER_UI_TEST(NumberLocaleTest);
#include "NumberLocaleTest.moc"
