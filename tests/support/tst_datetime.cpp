// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DateTimeHelpers.h"

#include <QtTest>

// The day-count date-time scale and the regional date-time text.
class TestDateTime : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a day count with its date-time. Day zero is midnight of 30 December 1899, and
    // the fraction is the part of a day, so 42989.75 means 18:00 on 11 September 2017.
    void conversions_data() {
        QTest::addColumn<double>("days");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::newRow("epoch") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("noon next day") << 1.5 << QDateTime(QDate(1899, 12, 31), QTime(12, 0));
        // -1.25 gives 29 December at 06:00, not 28 December at 18:00. The whole part moves the
        // date back one day, and the fraction 0.25 is still counted forward from that midnight.
        QTest::newRow("negative keeps time forward") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
        QTest::newRow("2017-09-11 18:00") << 42989.75 << QDateTime(QDate(2017, 9, 11), QTime(18, 0));
        QTest::newRow("2000-01-01") << 36526.0 << QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        // One second is 1/86400 of a day.
        QTest::newRow("one second") << 42989.0 + 1.0 / 86400 << QDateTime(QDate(2017, 9, 11), QTime(0, 0, 1));
    }

    // Both directions are tested. The reverse conversion is compared within 1e-9 days, under a
    // tenth of a millisecond, because binary fractions of a day are not exact.
    void conversions() {
        QFETCH(double, days);
        QFETCH(QDateTime, dateTime);
        QCOMPARE(dateTimeFromDays(days), dateTime);
        QVERIFY(qAbs(daysFromDateTime(dateTime) - days) < 1e-9);
    }

    void roundingCarriesOverMidnight() {
        // The fraction falls 0.2 ms short of a whole day, so rounding to the nearest millisecond
        // must give midnight of the next day.
        const double almostNextDay = 42989.0 + (86400000.0 - 0.2) / 86400000.0;
        QCOMPARE(dateTimeFromDays(almostNextDay), QDateTime(QDate(2017, 9, 12), QTime(0, 0)));
    }

    // An infinite day count must give an invalid date-time, not a value.
    void notFiniteGivesInvalid() { QVERIFY(!dateTimeFromDays(qInf()).isValid()); }

    void regionalText_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QString>("text");
        const QLocale german(QLocale::German, QLocale::Germany);
        QTest::newRow("German") << german << QDateTime(QDate(2017, 9, 11), QTime(14, 3, 5))
                                << "11.09.2017 14:03:05";
        // A time of exactly midnight is written as the date alone.
        QTest::newRow("midnight leaves out the time")
            << german << QDateTime(QDate(2017, 9, 11), QTime(0, 0)) << "11.09.2017";
        QTest::newRow("English US") << QLocale(QLocale::English, QLocale::UnitedStates)
                                    << QDateTime(QDate(2017, 9, 11), QTime(14, 3, 5))
                                    << "9/11/2017 2:03:05 PM";
    }

    void regionalText() {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, dateTime);
        QFETCH(QString, text);
        QCOMPARE(dateTimeToStr(dateTime, locale), text);
    }
};

QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_datetime.moc"
