// The window fits a 900-pixel-high screen at the scale the run is given (QT_SCALE_FACTOR 1,
// 1.5 or 2; ctest runs it at each): the laid-out heights where there is room, never more than
// the screen; the outcome line and Finish on the screen; the log taking what is left, its last
// line of text in view; and the same from right to left.
#include "Common/FieldHint.h"
#include "PagesFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>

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

    // However short the screen makes the log, its last line of text shows whole, not only the
    // empty lines the line feeds leave after it: the instructions after a run, or a plain line.
    void logShowsItsLastLineOfText_data() {
        QTest::addColumn<bool>("instructions");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("instructions")
            << true << QStringLiteral("Use the StopAgent.sh script to stop the service.");
        QTest::newRow("empty lines after a line") << false << QStringLiteral("last");
    }

    void logShowsItsLastLineOfText() {
        QFETCH(bool, instructions);
        QFETCH(QString, lastLine);
        Wizard wizard;
        InstallatorNavigationController& frame = *wizard.frame;
        const QRect available = QApplication::primaryScreen()->availableGeometry();
        frame.move(available.topLeft() + QPoint(40, 40));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        testing::openSettingsPage(wizard);
        frame.setProgressTextViewVisible(true);
        frame.installationDidStart();
        for (int index = 1; index <= 40; ++index)
            frame.logPregressText(QStringLiteral("line %1").arg(index));
        if (instructions) {
            const QString folder = wizard.home.path() + QStringLiteral("/agent");
            QDir().mkpath(folder);
            testing::writeFile(folder + QStringLiteral("/StartAgent.sh"), "#!/bin/sh\n");
            frame.setInstructionsFolder(folder);
            frame.logInstructionsIfNeedIt();
        } else {
            frame.logPregressText(QStringLiteral("last\n\n"));
        }
        testing::drainMainQueue();
        QApplication::processEvents();

        QPlainTextEdit* log = frame.progressTextView();
        QTextBlock last = log->document()->lastBlock();
        while (last.text().isEmpty() && last.previous().isValid())
            last = last.previous();
        QCOMPARE(last.text(), lastLine);
        QVERIFY(last.next().isValid());
        QTextCursor end(last);
        end.movePosition(QTextCursor::EndOfBlock);
        const QRect viewport = log->viewport()->rect();
        for (const QTextCursor& at : {QTextCursor(last), end})
            QVERIFY2(viewport.contains(log->cursorRect(at)),
                     qPrintable(QStringLiteral("line at %1, pane %2 high")
                                    .arg(log->cursorRect(at).top())
                                    .arg(viewport.height())));
        frame.hide();
    }
};

QTEST_MAIN(WizardFitTest)
#include "WizardFitTest.moc"
