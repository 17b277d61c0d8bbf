#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// The named colours writers give scenes, outline entries, comments and characters. The sidebar, the
// timeline, comment marks, statistics and the editor's outline bars all read them from here, so a
// name looks the same everywhere. Unknown or missing names fall back per use, never to an error.
class SceneColors {
public:
    // The seventeen names in palette order (the order of the colour pickers).
    static const QStringList& names();
    static bool isKnown(const QString& name);

    // The solid swatch of a picker; slightly darker under the pointer. Falls back to yellow.
    static QColor swatch(const QString& name, bool hovered = false);
    // A left bar (sidebar entries, outline blocks). Falls back to yellow.
    static QColor bar(const QString& name);
    // Text drawn in the colour. Falls back to yellow.
    static QColor text(const QString& name);
    // The light tint under marked text (comment marks): a pale tone at 50 % opacity, in the dark theme
    // the base colour at 30 %. Falls back to yellow.
    static QColor tint(const QString& name, bool dark);

    struct Badge {
        QColor border; // the base colour at 20 % opacity
        QColor text;   // a darker tone (lighter in the dark theme) for legibility
    };
    // A small labelled badge. Falls back to neutral.
    static Badge badge(const QString& name, bool dark);
    // The base colour where a chart needs one. Falls back to blue.
    static QColor chartColor(const QString& name);

    // The bar of an outline block: its record's colour, neutral when it has none.
    static QColor outlineBar(const std::optional<QString>& name);

private:
    static std::optional<QColor> base(const QString& name);
};

} // namespace lumora
