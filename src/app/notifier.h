#pragma once

#include <QObject>
#include <QString>

namespace lumora {

enum class ToastKind { Info, Success, Error };

// Where every part of the program reports a toast; the window's notification area shows them at the
// top centre. Core code holds a Notifier&, never a widget. UI thread only.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void info(const QString& text) { Q_EMIT toast(ToastKind::Info, text); }
    void success(const QString& text) { Q_EMIT toast(ToastKind::Success, text); }
    void error(const QString& text) { Q_EMIT toast(ToastKind::Error, text); }

Q_SIGNALS:
    void toast(lumora::ToastKind kind, const QString& text);
};

} // namespace lumora
