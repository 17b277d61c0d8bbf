#pragma once

#include <QObject>
#include <QString>

namespace lumora {

// Who is writing now, as the features that record an author see it (comments, snapshots). The guest
// has the installation's local id and no display name of its own.
struct CurrentUser {
    QString id;          // empty before the user is established
    QString displayName; // empty for the guest
    QString avatarUrl;   // empty without a picture

    bool isKnown() const { return !id.isEmpty(); }
    // The name shown and recorded for this user: the guest and a nameless account are "Guest".
    QString shownName() const { return displayName.isEmpty() ? QStringLiteral("Guest") : displayName; }
    bool operator==(const CurrentUser&) const = default;
};

// The one place features read the current user from; the composition root decides what stands behind
// it. UI thread only.
class CurrentUserProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual CurrentUser currentUser() const = 0;

Q_SIGNALS:
    // After the user changed (signed in, signed out, renamed); read currentUser() again.
    void currentUserChanged();
};

// A provider that holds the user it is given.
class FixedUserProvider : public CurrentUserProvider {
    Q_OBJECT
public:
    explicit FixedUserProvider(CurrentUser user = {}, QObject* parent = nullptr)
        : CurrentUserProvider(parent), m_user(std::move(user))
    {
    }

    CurrentUser currentUser() const override { return m_user; }
    void setCurrentUser(const CurrentUser& user)
    {
        if (user == m_user)
            return;
        m_user = user;
        Q_EMIT currentUserChanged();
    }

private:
    CurrentUser m_user;
};

} // namespace lumora
