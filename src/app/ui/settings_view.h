#pragma once

#include <QWidget>

class QListWidget;
class QStackedWidget;

namespace lumora {

class PageLayoutPreference;
class UIStore;

// The Settings view: the tab list ("Editor", "Backup", "Shortcuts", "Profile"; 224 px on the left, a
// scrolling row on top in the compact layout) and the selected tab's page. The tab is the store's
// `settingsTab`; an unknown value shows the first tab. The store must outlive the view.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static inline const QStringList Tabs = {QStringLiteral("editor"), QStringLiteral("backup"),
                                            QStringLiteral("shortcuts"), QStringLiteral("profile")};

    // `pageLayout` may be null (no page layout card); it must outlive the view.
    explicit SettingsView(UIStore& ui, QWidget* parent = nullptr, PageLayoutPreference* pageLayout = nullptr);

    // The page of a tab (owned by the view from then on; the previous one is deleted).
    void setPage(const QString& tab, QWidget* page);
    QWidget* page(const QString& tab) const;
    QString currentTab() const;
    QListWidget* tabList() const { return m_tabs; }

    void setCompact(bool compact);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void syncFromStore();

    UIStore& m_ui;
    QListWidget* m_tabs;
    QStackedWidget* m_pages;
    bool m_compact = false;
};

} // namespace lumora
