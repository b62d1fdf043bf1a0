#pragma once

#include <QMainWindow>

class QLabel;

// The main window: ribbon, grid of measurements and status bar.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    QLabel *_statusText = nullptr;
    bool _shown = false;
};
