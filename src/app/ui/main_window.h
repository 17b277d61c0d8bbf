#pragma once

#include <QMainWindow>

namespace lumora {

// The single main window (label "main"). Its content grows with the frame; for now it hosts the editor.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace lumora
