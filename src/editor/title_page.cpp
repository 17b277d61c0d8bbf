/*
 * Gives by-name access to the title page's text fields and turns them into a stored record. One
 * table pairs each field name with its struct member, and lookup, listing and storing all go
 * through it.
 */
#include "editor/title_page.h"

namespace lumora {

namespace {

using Member = QString ScriptTitlePage::*;

struct FieldMember {
    const char* name;
    Member member;
};

// The order here is the order fieldNames() returns, and the names double as record keys. A new
// field needs a row, or field(), setField() and toRecord() will not know it.
constexpr FieldMember kFields[] = {
    {"title", &ScriptTitlePage::title},         {"author", &ScriptTitlePage::author},
    {"writtenBy", &ScriptTitlePage::writtenBy}, {"basedOn", &ScriptTitlePage::basedOn},
    {"draftDate", &ScriptTitlePage::draftDate}, {"copyright", &ScriptTitlePage::copyright},
    {"contactInfo", &ScriptTitlePage::contactInfo},
};

const FieldMember* find(const QString& name)
{
    for (const FieldMember& f : kFields) {
        if (name == QLatin1String(f.name))
            return &f;
    }
    return nullptr;
}

} // namespace

ScriptTitlePage ScriptTitlePage::untitled()
{
    ScriptTitlePage page;
    page.title = QStringLiteral("UNTITLED");
    return page;
}

const QStringList& ScriptTitlePage::fieldNames()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList names = [] {
        QStringList out;
        for (const FieldMember& f : kFields)
            out << QString::fromLatin1(f.name);
        return out;
    }();
    return names;
}

std::optional<QString> ScriptTitlePage::field(const QString& name) const
{
    const FieldMember* f = find(name);
    return f ? std::optional<QString>(this->*(f->member)) : std::nullopt;
}

bool ScriptTitlePage::setField(const QString& name, const QString& value)
{
    const FieldMember* f = find(name);
    if (!f)
        return false;
    this->*(f->member) = value;
    return true;
}

Record ScriptTitlePage::toRecord(const QString& scriptId) const
{
    Record r;
    r["id"] = (QStringLiteral("metadata-") + scriptId).toStdString();
    r["scriptId"] = scriptId.toStdString();
    for (const FieldMember& f : kFields)
        r[f.name] = (this->*(f.member)).toStdString();
    return r;
}

} // namespace lumora
