#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace lumora {

// Whether what the writer made can still be written. Each kind of write (the script's text, its title
// page, its lists, the preferences, the database as a whole) reports its failures and successes under
// its own name; while any of them is failing, problem() holds the reason the first of them gave, and the
// script view shows it. A success clears only its own name (a database opened read-only stays so for
// the whole run). UI thread only.
class WriteHealth : public QObject {
    Q_OBJECT
public:
    static inline const QString Database = QStringLiteral("database");

    explicit WriteHealth(QObject* parent = nullptr) : QObject(parent) {}

    void failed(const QString& source, const QString& reason);
    void succeeded(const QString& source);

    bool isFailing() const { return !m_failures.empty(); }
    bool isFailing(const QString& source) const;
    std::optional<QString> problem() const;

Q_SIGNALS:
    // problem() changed (a failure came, went, or its reason changed).
    void changed();

private:
    struct Failure {
        QString source;
        QString reason;
    };
    std::vector<Failure> m_failures;
};

} // namespace lumora
