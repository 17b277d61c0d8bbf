#pragma once

#include "editor/page_model.h"

#include <QObject>
#include <QString>

namespace lumora {

class LocalSettings;

// The writer's choice of page layout, kept in this installation's local settings (it describes the
// printer's paper, not the script, so it does not travel with the synchronised preferences). The page
// view, the PDF export and the page count read it. The settings must outlive this object.
class PageLayoutPreference : public QObject {
    Q_OBJECT
public:
    static inline const QString STYLE_KEY = QStringLiteral("lumora_page_layout");
    static inline const QString PAPER_KEY = QStringLiteral("lumora_page_paper");
    static inline const QString HEADING_LINES_KEY = QStringLiteral("lumora_page_heading_lines");
    static inline const QString CONTD_KEY = QStringLiteral("lumora_page_contd");
    static inline const QString SCENE_NUMBERS_KEY = QStringLiteral("lumora_page_scene_numbers");

    explicit PageLayoutPreference(LocalSettings& settings, QObject* parent = nullptr);

    const PageLayoutOptions& options() const { return m_options; }
    // Stores the choice at once; `changed` only when it differs.
    void setOptions(const PageLayoutOptions& options);

    // "industry" or "lumora"; anything else reads as "lumora".
    static PageLayoutStyle styleFromName(const QString& name, bool* ok = nullptr);

Q_SIGNALS:
    void changed(const PageLayoutOptions& options);

private:
    LocalSettings& m_settings;
    PageLayoutOptions m_options;
};

} // namespace lumora
