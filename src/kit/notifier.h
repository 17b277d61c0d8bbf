#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QString>

#include <functional>

namespace lumora {

enum class ToastKind { Info, Success, Error, Warning };

// A notification with a title, an optional description under it and an optional action button.
struct Toast {
    ToastKind kind = ToastKind::Info;
    QString title;
    QString description;
    QString actionLabel;
    std::function<void()> action;
    qint64 durationMs = 0; // how long it stays; 0: the area's usual time for its kind
    // Sets the texts again in the current language; a toast that has it follows a language change
    // while it is on screen. Null: its texts stay as they were given.
    std::function<void(Toast&)> retranslate = {};
};

// Where every part of the program reports a toast; the window's notification area shows them at the
// top centre. Core code holds a Notifier&, never a widget. UI thread only.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void info(const QString& text) { Q_EMIT toast(ToastKind::Info, text); }
    void success(const QString& text) { Q_EMIT toast(ToastKind::Success, text); }
    void error(const QString& text) { Q_EMIT toast(ToastKind::Error, text); }
    void warning(const QString& text) { Q_EMIT toast(ToastKind::Warning, text); }

    // A toast with a description and/or an action; areas that show only `toast` get the title alone.
    void show(const Toast& t)
    {
        Q_EMIT detailedToast(t);
        if (!isSignalConnected(QMetaMethod::fromSignal(&Notifier::detailedToast)))
            Q_EMIT toast(t.kind, t.description.isEmpty() ? t.title : t.title + QStringLiteral(": ") + t.description);
    }

    // A toast of one text, worded again when the language changes while it is on screen. It reaches
    // the `toast` listeners like any other; while they hear it, rewording() tells how to word it again.
    void show(ToastKind kind, const std::function<QString()>& text)
    {
        m_rewording = text;
        Q_EMIT toast(kind, text());
        m_rewording = nullptr;
    }
    const std::function<QString()>& rewording() const { return m_rewording; }

Q_SIGNALS:
    void toast(lumora::ToastKind kind, const QString& text);
    void detailedToast(const lumora::Toast& toast);

private:
    std::function<QString()> m_rewording;
};

} // namespace lumora
