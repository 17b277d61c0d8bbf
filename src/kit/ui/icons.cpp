/*
 * Draws the program's icons as characters of a font held in the resources. A name is looked up in
 * a table of code points, and drawGlyph() paints the character for icons and pixmaps alike. They
 * differ in when the colour is settled: an icon picks it at each paint, a pixmap keeps the one it
 * was drawn with, and a label is drawn again when the theme changes. The application's own icon
 * takes another path and comes from picture files.
 */
#include "kit/ui/icons.h"

#include "common/log.h"
#include "kit/ui/theme.h"

#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>

namespace lumora::icons {

namespace {

const QString kTag = QStringLiteral("Icons");

// From the face's own stylesheet (fonts-material-design-icons-iconfont, material-design-icons.css).
// Add a row when a view needs another glyph.
const QHash<QString, char32_t>& table()
{
    // Built on the first call and shared afterwards. No row holds 0, which leaves that value free
    // to mean an unknown name.
    static const QHash<QString, char32_t> codepoints = {
        {QStringLiteral("account_circle"), 0xe853},
        {QStringLiteral("add"), 0xe145},
        {QStringLiteral("add_comment"), 0xe266},
        {QStringLiteral("arrow_back"), 0xe5c4},
        {QStringLiteral("arrow_forward"), 0xe5c8},
        {QStringLiteral("article"), 0xef42},
        {QStringLiteral("auto_awesome"), 0xe65f},
        {QStringLiteral("backup"), 0xe864},
        {QStringLiteral("bar_chart"), 0xe26b},
        {QStringLiteral("bookmark"), 0xe866},
        {QStringLiteral("bookmark_border"), 0xe867},
        {QStringLiteral("brightness_auto"), 0xe1ab},
        {QStringLiteral("cancel"), 0xe5c9},
        {QStringLiteral("center_focus_strong"), 0xe3b4},
        {QStringLiteral("chat"), 0xe0b7},
        {QStringLiteral("check"), 0xe5ca},
        {QStringLiteral("check_circle"), 0xe86c},
        {QStringLiteral("checklist"), 0xe6b1},
        {QStringLiteral("chevron_left"), 0xe5cb},
        {QStringLiteral("chevron_right"), 0xe5cc},
        {QStringLiteral("close"), 0xe5cd},
        {QStringLiteral("close_fullscreen"), 0xf1cf},
        {QStringLiteral("cloud_done"), 0xe2bf},
        {QStringLiteral("cloud_off"), 0xe2c1},
        {QStringLiteral("cloud_sync"), 0xeb5a},
        {QStringLiteral("cloud_upload"), 0xe2c3},
        {QStringLiteral("comment"), 0xe0b9},
        {QStringLiteral("content_copy"), 0xe14d},
        {QStringLiteral("content_paste"), 0xe14f},
        {QStringLiteral("contrast"), 0xeb37},
        {QStringLiteral("create_new_folder"), 0xe2cc},
        {QStringLiteral("dark_mode"), 0xe51c},
        {QStringLiteral("dashboard"), 0xe871},
        {QStringLiteral("delete"), 0xe872},
        {QStringLiteral("delete_forever"), 0xe92b},
        {QStringLiteral("delete_outline"), 0xe92e},
        {QStringLiteral("description"), 0xe873},
        {QStringLiteral("done"), 0xe876},
        {QStringLiteral("done_all"), 0xe877},
        {QStringLiteral("drag_handle"), 0xe25d},
        {QStringLiteral("drag_indicator"), 0xe945},
        {QStringLiteral("drive_file_rename_outline"), 0xe9a2},
        {QStringLiteral("edit"), 0xe3c9},
        {QStringLiteral("emoji_objects"), 0xea24},
        {QStringLiteral("error"), 0xe000},
        {QStringLiteral("error_outline"), 0xe001},
        {QStringLiteral("expand_less"), 0xe5ce},
        {QStringLiteral("expand_more"), 0xe5cf},
        {QStringLiteral("feedback"), 0xe87f},
        {QStringLiteral("file_copy"), 0xe173},
        {QStringLiteral("file_download"), 0xe2c4},
        {QStringLiteral("file_upload"), 0xe2c6},
        {QStringLiteral("flag"), 0xe153},
        {QStringLiteral("folder"), 0xe2c7},
        {QStringLiteral("folder_open"), 0xe2c8},
        {QStringLiteral("folder_special"), 0xe617},
        {QStringLiteral("format_align_center"), 0xe234},
        {QStringLiteral("format_align_left"), 0xe236},
        {QStringLiteral("format_bold"), 0xe238},
        {QStringLiteral("format_italic"), 0xe23f},
        {QStringLiteral("format_list_bulleted"), 0xe241},
        {QStringLiteral("format_quote"), 0xe244},
        {QStringLiteral("format_underlined"), 0xe249},
        {QStringLiteral("fullscreen"), 0xe5d0},
        {QStringLiteral("fullscreen_exit"), 0xe5d1},
        {QStringLiteral("group"), 0xe7ef},
        {QStringLiteral("help_outline"), 0xe8fd},
        {QStringLiteral("highlight"), 0xe25f},
        {QStringLiteral("history"), 0xe889},
        {QStringLiteral("hourglass_empty"), 0xe88b},
        {QStringLiteral("import_export"), 0xe0c3},
        {QStringLiteral("info"), 0xe88e},
        {QStringLiteral("info_outline"), 0xe88f},
        {QStringLiteral("insert_page_break"), 0xeaca},
        {QStringLiteral("inventory_2"), 0xe1a1},
        {QStringLiteral("keyboard"), 0xe312},
        {QStringLiteral("keyboard_arrow_down"), 0xe313},
        {QStringLiteral("keyboard_arrow_right"), 0xe315},
        {QStringLiteral("keyboard_arrow_up"), 0xe316},
        {QStringLiteral("label"), 0xe892},
        {QStringLiteral("language"), 0xe894},
        {QStringLiteral("library_books"), 0xe02f},
        {QStringLiteral("light_mode"), 0xe518},
        {QStringLiteral("lightbulb"), 0xe0f0},
        {QStringLiteral("list"), 0xe896},
        {QStringLiteral("location_on"), 0xe0c8},
        {QStringLiteral("lock"), 0xe897},
        {QStringLiteral("lock_open"), 0xe898},
        {QStringLiteral("login"), 0xea77},
        {QStringLiteral("logout"), 0xe9ba},
        {QStringLiteral("menu"), 0xe5d2},
        {QStringLiteral("mode_comment"), 0xe253},
        {QStringLiteral("more_horiz"), 0xe5d3},
        {QStringLiteral("more_vert"), 0xe5d4},
        {QStringLiteral("movie"), 0xe02c},
        {QStringLiteral("note_add"), 0xe89c},
        {QStringLiteral("notes"), 0xe26c},
        {QStringLiteral("open_in_full"), 0xf1ce},
        {QStringLiteral("open_in_new"), 0xe89e},
        {QStringLiteral("palette"), 0xe40a},
        {QStringLiteral("pause"), 0xe034},
        {QStringLiteral("people"), 0xe7fb},
        {QStringLiteral("people_outline"), 0xe7fc},
        {QStringLiteral("person"), 0xe7fd},
        {QStringLiteral("person_outline"), 0xe7ff},
        {QStringLiteral("picture_as_pdf"), 0xe415},
        {QStringLiteral("place"), 0xe55f},
        {QStringLiteral("play_arrow"), 0xe037},
        {QStringLiteral("print"), 0xe8ad},
        {QStringLiteral("public"), 0xe80b},
        {QStringLiteral("push_pin"), 0xf10d},
        {QStringLiteral("record_voice_over"), 0xe91f},
        {QStringLiteral("redo"), 0xe15a},
        {QStringLiteral("refresh"), 0xe5d5},
        {QStringLiteral("remove"), 0xe15b},
        {QStringLiteral("replay"), 0xe042},
        {QStringLiteral("restore"), 0xe8b3},
        {QStringLiteral("restore_from_trash"), 0xe938},
        {QStringLiteral("save"), 0xe161},
        {QStringLiteral("schedule"), 0xe8b5},
        {QStringLiteral("search"), 0xe8b6},
        {QStringLiteral("segment"), 0xe94b},
        {QStringLiteral("send"), 0xe163},
        {QStringLiteral("settings"), 0xe8b8},
        {QStringLiteral("short_text"), 0xe261},
        {QStringLiteral("smart_toy"), 0xf06c},
        {QStringLiteral("sort"), 0xe164},
        {QStringLiteral("space_bar"), 0xe256},
        {QStringLiteral("star"), 0xe838},
        {QStringLiteral("star_border"), 0xe83a},
        {QStringLiteral("sticky_note_2"), 0xf1fc},
        {QStringLiteral("stop"), 0xe047},
        {QStringLiteral("subject"), 0xe8d2},
        {QStringLiteral("sync"), 0xe627},
        {QStringLiteral("sync_problem"), 0xe629},
        {QStringLiteral("text_decrease"), 0xeadd},
        {QStringLiteral("text_fields"), 0xe262},
        {QStringLiteral("text_increase"), 0xeae2},
        {QStringLiteral("timeline"), 0xe922},
        {QStringLiteral("title"), 0xe264},
        {QStringLiteral("translate"), 0xe8e2},
        {QStringLiteral("tune"), 0xe429},
        {QStringLiteral("undo"), 0xe166},
        {QStringLiteral("unfold_less"), 0xe5d6},
        {QStringLiteral("unfold_more"), 0xe5d7},
        {QStringLiteral("update"), 0xe923},
        {QStringLiteral("upload_file"), 0xe9fc},
        {QStringLiteral("vertical_align_top"), 0xe25a},
        {QStringLiteral("vertical_split"), 0xe949},
        {QStringLiteral("view_agenda"), 0xe8e9},
        {QStringLiteral("view_sidebar"), 0xf114},
        {QStringLiteral("visibility"), 0xe8f4},
        {QStringLiteral("visibility_off"), 0xe8f5},
        {QStringLiteral("warning"), 0xe002},
        {QStringLiteral("wrap_text"), 0xe25b},
        {QStringLiteral("zoom_in"), 0xe8ff},
        {QStringLiteral("zoom_out"), 0xe900},
    };
    return codepoints;
}

// The family comes from fontFamily(), so the first glyph drawn also loads the face.
QFont glyphFont(int pixelSize)
{
    QFont font(fontFamily());
    // QFont refuses a pixel size of zero or less, and a very small rectangle can give 0 here.
    font.setPixelSize(qMax(1, pixelSize));
    // Without this a missing glyph would be drawn from another face as a stray letter.
    font.setStyleStrategy(QFont::NoFontMerging);
    // Hinting would pull the outlines towards the pixel grid and change the shapes at small sizes.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Settles the colour at the moment of drawing. An invalid colour stands for "use the theme", with
// its muted text colour for a disabled icon; a valid one is kept and only faded when disabled.
QColor colourFor(const QColor& explicitColour, QIcon::Mode mode)
{
    QColor colour = explicitColour;
    if (!colour.isValid()) {
        const ThemeTokens& tokens = Theme::instance().tokens();
        colour = mode == QIcon::Disabled ? tokens.mutedText : tokens.text;
    } else if (mode == QIcon::Disabled) {
        // Scales the colour's own alpha rather than replacing it: 0.8 becomes 0.36, so a
        // translucent colour stays fainter than an opaque one.
        colour.setAlphaF(colour.alphaF() * 0.45);
    }
    return colour;
}

// Paints the glyph in the largest centred square that fits. A rectangle 24 wide and 16 high gives
// a side of 16, drawn from x = 4 to x = 20.
void drawGlyph(QPainter& painter, const QRectF& rect, char32_t glyph, const QColor& colour)
{
    // The font takes whole pixels, so a fractional side is cut down and the glyph does not outgrow
    // the rectangle.
    const int side = int(qMin(rect.width(), rect.height()));
    // The painter may belong to a widget in the middle of its own painting, so its font, pen and
    // hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(glyphFont(side));
    painter.setPen(colour);
    const QRectF square(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
    // Built from UCS-4, so a code point above 0xffff would also work, as a surrogate pair.
    painter.drawText(square, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    painter.restore();
}

// Lets a QIcon draw its glyph on demand. It stores the requested colour unresolved, so an icon
// made without one takes the theme's current colour each time it is painted, with no need to build
// the icon again.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(char32_t glyph, const QColor& colour) : m_glyph(glyph), m_colour(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        drawGlyph(*painter, rect, m_glyph, colourFor(m_colour, mode));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Takes size in logical units: 16 by 16 at scale 2 makes a pixmap of 32 by 32 device pixels,
    // on which the painter still works in 16 by 16 coordinates.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        QPixmap pm(size * scale);
        // A new pixmap has undefined contents, so it must be cleared before the glyph goes on top.
        pm.fill(Qt::transparent);
        // Has to be set before the painter opens, since the painter takes its coordinate scale
        // from it.
        pm.setDevicePixelRatio(scale);
        QPainter painter(&pm);
        drawGlyph(painter, QRectF(QPointF(0, 0), QSizeF(size)), m_glyph, colourFor(m_colour, mode));
        return pm;
    }

    // QIcon calls this when a shared icon has to be detached; the caller owns the copy. The stored
    // colour is passed on unresolved, so the copy follows the theme as well.
    QIconEngine* clone() const override { return new GlyphIconEngine(m_glyph, m_colour); }
    QString key() const override { return QStringLiteral("lumora-glyph"); }

private:
    char32_t m_glyph;
    QColor m_colour;
};

// The lookup for drawing calls: it logs a name missing from the table, so a misspelt icon shows up
// in the log as well as being blank on screen.
char32_t knownGlyph(const QString& name)
{
    const char32_t glyph = codepoint(name);
    if (!glyph)
        log::warn(kTag, QStringLiteral("Unknown icon name: %1").arg(name));
    return glyph;
}

} // namespace

QString fontFamily()
{
    // Runs once, on first use. A failure is remembered too: the error is logged a single time and
    // the family stays empty for the rest of the run. Qt's font database needs the application
    // object, so nothing may ask for a glyph before that exists.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        // addApplicationFont() answers -1 when it cannot load the face.
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            log::error(kTag, QStringLiteral("The icon face could not be loaded"));
            return QString();
        }
        return families.constFirst();
    }();
    return family;
}

// Gives 0 for an unknown name and logs nothing, so it can also be used to test whether a name
// exists.
char32_t codepoint(const QString& name)
{
    return table().value(name, 0);
}

QStringList names()
{
    QStringList all = table().keys();
    // A QHash has no fixed order; sorting makes the list the same on every run.
    all.sort();
    return all;
}

QIcon icon(const QString& name, const QColor& color)
{
    const char32_t glyph = knownGlyph(name);
    if (!glyph)
        return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(glyph, color));
}

// The colour is settled now, so a pixmap made with the theme's colour does not follow a later
// theme change; showOnLabel() is the way to get that. An unknown name or a size below 1 gives a
// null pixmap.
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio)
{
    const char32_t glyph = knownGlyph(name);
    if (!glyph || size <= 0)
        return {};
    // The size is logical: 20 at a ratio of 1.5 makes 30 by 30 device pixels.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&pm);
    drawGlyph(painter, QRectF(0, 0, size, size), glyph, colourFor(color, QIcon::Normal));
    return pm;
}

namespace {

// What a label shows, kept on the label so a change of theme can draw it again.
class LabelGlyph : public QObject {
public:
    // The label is the parent, so this object is destroyed with it. That keeps m_label valid and
    // ends the connection to the theme.
    explicit LabelGlyph(QLabel* label) : QObject(label), m_label(label)
    {
        connect(&Theme::instance(), &Theme::themeChanged, this, &LabelGlyph::draw);
    }
    // Stores everything draw() needs, because a theme change calls draw() later with no arguments.
    void show(const QString& name, int size, QColor ThemeTokens::*colour, qreal opacity)
    {
        m_name = name;
        m_size = size;
        m_colour = colour;
        m_opacity = opacity;
        draw();
    }

private:
    void draw()
    {
        // m_colour says which token to read, not a colour, so each drawing gets the value of the
        // theme in force.
        QColor c = Theme::instance().tokens().*m_colour;
        // Multiplies the token's own alpha: 0.5 with an opacity of 0.6 gives 0.3.
        c.setAlphaF(float(c.alphaF() * m_opacity));
        // The colour is valid by now, so pixmap() uses it unchanged. The pixel ratio is read at
        // each drawing, and setPixmap() replaces any text the label had.
        m_label->setPixmap(pixmap(m_name, m_size, c, m_label->devicePixelRatioF()));
    }

    QLabel* m_label;
    QString m_name;
    int m_size = 0;
    QColor ThemeTokens::*m_colour = &ThemeTokens::text;
    qreal m_opacity = 1.0;
};

} // namespace

// Takes a theme token instead of a colour, which is what lets the picture be redrawn in the new
// theme's colour.
void showOnLabel(QLabel* label, const QString& name, int size, QColor ThemeTokens::*colour, qreal opacity)
{
    auto* glyph = label->findChild<LabelGlyph*>(QString(), Qt::FindDirectChildrenOnly);
    if (!glyph)
        glyph = new LabelGlyph(label);
    glyph->show(name, size, colour, opacity);
}

QList<int> applicationIconSizes()
{
    // applicationIcon() builds a file name from each number, so a size added here needs a matching
    // picture in the resources.
    return {16, 22, 24, 32, 48, 64, 128, 256, 512};
}

QIcon applicationIcon()
{
    // Drawn pictures per size rather than one SVG: small sizes are what the renderer made of the
    // drawing for exactly that size, and no SVG plugin is needed at run time.
    QIcon icon;
    // Size 16, for example, adds ":/icons/lumora-16.png"; QIcon then picks among the files by the
    // size asked for.
    for (const int size : applicationIconSizes())
        icon.addFile(QStringLiteral(":/icons/lumora-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace lumora::icons
