// The window fits a 900-pixel-high screen at the scale the run is given (QT_SCALE_FACTOR 1,
// 1.5 or 2; ctest runs it at each): the laid-out heights where there is room, never more than
// the screen; the outcome line and Finish on the screen; the log taking what is left; and the
// same from right to left.
#include "Common/FieldHint.h"
#include "PagesFixture.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

using testing::control;
using testing::Wizard;

namespace {

QRect onScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

InstallationOutcome longRefusal() {
    InstallationOutcome outcome;
    outcome.status = InstallationOutcome::Status::Refused;
    outcome.port = Port::parse(u"8193");
    outcome.reason = QStringLiteral("port 8193 is in use by python3 (process 4242), which is "
                                    "not the agent of this installation");
    return outcome;
}

} // namespace

class WizardFitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QVERIFY(testing::noTopLevelWidgets());
    }

    void fitsTheScreen_data() {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    void fitsTheScreen() {
        QFETCH(bool, rightToLeft);
        QApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        Wizard wizard;
        InstallatorNavigationController& frame = *wizard.frame;
        const QRect available = QApplication::primaryScreen()->availableGeometry();
        qInfo("screen %dx%d logical, scale %s", available.width(), available.height(),
              qgetenv("QT_SCALE_FACTOR").constData());
        frame.move(available.topLeft() + QPoint(40, 40));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        InstallationViewController* page = testing::openSettingsPage(wizard);
        testing::drainMainQueue();

        // Without the log: 396 where the screen has room (the window's frame included).
        const int decoration = frame.frameGeometry().height() - frame.height();
        QCOMPARE(frame.height(), qMin(396, available.height() - decoration));
        QVERIFY(available.contains(frame.frameGeometry()));

        frame.setProgressTextViewVisible(true);
        frame.installationDidStart();
        page->setEditable(false);
        frame.showInstallationOutcome(longRefusal());
        testing::drainMainQueue();
        QApplication::processEvents();

        // With it: 522 where there is room, never more than the screen.
        QCOMPARE(frame.height(), qMin(522, available.height() - decoration));
        QVERIFY2(available.contains(frame.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(frame.frameGeometry().x())
                                .arg(frame.frameGeometry().y())
                                .arg(frame.frameGeometry().width())
                                .arg(frame.frameGeometry().height())));
        for (const QWidget* shown : {static_cast<const QWidget*>(frame.progressStepLabel()),
                                     static_cast<const QWidget*>(frame.nextButton()),
                                     static_cast<const QWidget*>(frame.cancelButton()),
                                     static_cast<const QWidget*>(frame.progressTextView())}) {
            QVERIFY2(shown->isVisible(), qPrintable(shown->objectName()));
            QVERIFY2(available.contains(onScreen(shown)), qPrintable(shown->objectName()));
            QVERIFY2(
                frame.rect().contains(QRect(shown->mapTo(&frame, QPoint(0, 0)), shown->size())),
                qPrintable(shown->objectName()));
        }
        // The outcome line is read whole: as high as its wrapped text needs.
        QVERIFY(frame.progressStepLabel()->height() >=
                frame.progressStepLabel()->heightForWidth(frame.progressStepLabel()->width()));
        QVERIFY(frame.progressTextView()->height() >= frame.progressTextView()->minimumHeight());
        QVERIFY(frame.conteinerView()->height() <= 357);
        if (available.height() >= 522 + 100) {
            QCOMPARE(frame.conteinerView()->geometry().top(), 5);
            QCOMPARE(frame.conteinerView()->height(), 357);
        }

        // The window may be made taller; the log takes the room.
        const int logBefore = frame.progressTextView()->height();
        const int taller = qMin(available.height() - 40, frame.height() + 100);
        if (taller > frame.height()) {
            frame.resize(frame.width(), taller);
            QApplication::processEvents();
            QCOMPARE(frame.height(), taller);
            QVERIFY(frame.progressTextView()->height() > logBefore);
        }

        // Right to left: the labels stand right of their fields, the hint's icon before its
        // text on the right, and the heading, the captions and the outcome line start on the
        // right although their words are English.
        const Qt::Alignment start = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        for (const QLabel* text :
             {control<QLabel>(page, "titleLabel"), control<QLabel>(page, "descriptionLabel"),
              control<QLabel>(page, "installationPathLabel"), frame.progressStepLabel()})
            QVERIFY2((text->alignment() & Qt::AlignHorizontal_Mask) == (start | Qt::AlignAbsolute),
                     qPrintable(text->objectName()));
        auto* label = control<QLabel>(page, "installationPathLabel");
        auto* field = testing::pathControl(page, "installationPathControl");
        auto* hint = control<FieldHint>(page, "installationPathHint");
        if (rightToLeft) {
            QVERIFY(label->mapTo(page, QPoint(0, 0)).x() > field->mapTo(page, QPoint(0, 0)).x());
            QVERIFY(hint->contentsMargins().right() > 0);
            QCOMPARE(hint->contentsMargins().left(), 0);
        } else {
            QVERIFY(label->mapTo(page, QPoint(0, 0)).x() < field->mapTo(page, QPoint(0, 0)).x());
            QVERIFY(hint->contentsMargins().left() > 0);
        }
        frame.hide();
    }
};

QTEST_MAIN(WizardFitTest)
#include "WizardFitTest.moc"
