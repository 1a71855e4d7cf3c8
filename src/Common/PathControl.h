#pragma once

#include <QPushButton>
#include <QUrl>

// Shows one file or folder address and asks for a chooser when pressed (the action).
class PathControl : public QPushButton {
    Q_OBJECT

public:
    explicit PathControl(QWidget* parent = nullptr);

    // An empty address: the control has none.
    QUrl URL() const { return url_; }
    void setURL(const QUrl& url);
    // The address's path, empty when there is none.
    QString path() const { return url_.isLocalFile() ? url_.toLocalFile() : url_.path(); }

    // Points the control at the current user's home folder.
    void setHomeFolder();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void action(PathControl* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return and Enter press it, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QUrl url_;
};

// The "Choose…" button beside a path control; Return and Enter press it, as Space does.
class ChooseButton : public QPushButton {
    Q_OBJECT

public:
    explicit ChooseButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Presses the button for Return and Enter; false for other keys.
bool pressesOnReturn(QPushButton* button, QKeyEvent* event);
