/*
 * Loads JSON texts into one merged tree per language and finds a text by walking a dotted path
 * down that tree. text() asks the built-in catalogue, loaded on first use, with the current
 * language code, and fill() then puts in the arguments. The code and the notifier are process-wide
 * statics; setLanguage() changes the first and announces it through the second. A catalogue's
 * trees are filled only in fromDirectory(), and copies of a Catalogue share them.
 */
#include "kit/i18n.h"

#include "common/log.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

namespace lumora::i18n {

namespace {

const QString kTag = QStringLiteral("i18n");
const QString kEnglish = QStringLiteral("en");

// Merges recursively: {"a":{"x":"1"}} and then {"a":{"y":"2"}} give an `a` with both members. When
// either side is not an object, the later value replaces the earlier one whole, even a subtree.
void deepMerge(nlohmann::json& into, const nlohmann::json& from)
{
    for (auto it = from.begin(); it != from.end(); ++it) {
        nlohmann::json& slot = into[it.key()];
        if (it.value().is_object() && slot.is_object())
            deepMerge(slot, it.value());
        else
            slot = it.value();
    }
}

// Follows the path one member at a time, so "menu.file" is `file` inside `menu`; null when a step
// is missing or would enter something other than an object. The result points into the tree and is
// valid only as long as the tree is.
const nlohmann::json* descend(const nlohmann::json* node, const QString& dottedPath)
{
    const QStringList parts = dottedPath.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!node->is_object())
            return nullptr;
        const auto it = node->find(part.toStdString());
        if (it == node->end())
            return nullptr;
        node = &*it;
    }
    return node;
}

// Collects the leaves depth first while `prefix` grows by one key per level: {"a":{"b":"x"}}
// yields "a.b" with "x". An array counts as a leaf.
void flatten(const nlohmann::json& node, const QString& prefix, QHash<QString, QString>& out)
{
    for (auto it = node.begin(); it != node.end(); ++it) {
        const QString path = prefix.isEmpty() ? QString::fromStdString(it.key())
                                              : prefix + QLatin1Char('.') + QString::fromStdString(it.key());
        if (it.value().is_object())
            flatten(it.value(), path, out);
        else
            out.insert(path, it.value().is_string() ? QString::fromStdString(it.value().get<std::string>()) : QString(""));
    }
}

QString& currentLanguage()
{
    static QString code = kEnglish;
    return code;
}

} // namespace

struct Catalogue::Data {
    QHash<QString, nlohmann::json> languages;
};

Catalogue Catalogue::fromDirectory(const QString& root)
{
    auto data = std::make_shared<Data>();
    const QDir rootDir(root);
    const QStringList languages = rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& language : languages) {
        const QDir dir(rootDir.filePath(language));
        const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                log::warn(kTag, QStringLiteral("Cannot read catalogue %1: %2").arg(file.fileName(), file.errorString()));
                continue;
            }
            const QByteArray bytes = file.readAll();
            // With exceptions off, malformed JSON comes back as a discarded value, so one bad file
            // does not stop the load.
            const nlohmann::json parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
            if (parsed.is_discarded() || !parsed.is_object()) {
                log::warn(kTag, QStringLiteral("Skipping catalogue %1: not a JSON object").arg(file.fileName()));
                continue;
            }
            // Reached only after a file has parsed as an object, so a folder without such a file
            // adds no language.
            nlohmann::json& target = data->languages[language];
            if (!target.is_object())
                target = nlohmann::json::object();
            deepMerge(target, parsed);
        }
    }
    Catalogue catalogue;
    catalogue.m_data = std::move(data);
    return catalogue;
}

const Catalogue& Catalogue::builtIn()
{
    static const Catalogue catalogue = fromDirectory(QStringLiteral(":/i18n"));
    return catalogue;
}

bool Catalogue::hasLanguage(const QString& code) const
{
    return m_data && m_data->languages.contains(code);
}

QStringList Catalogue::languages() const
{
    QStringList codes = m_data ? m_data->languages.keys() : QStringList();
    // The hash returns its keys in no fixed order.
    codes.sort();
    return codes;
}

QString Catalogue::lookup(const QString& language, const QString& group, const QString& key) const
{
    if (!m_data)
        return {};
    const auto it = m_data->languages.constFind(language);
    if (it == m_data->languages.constEnd())
        return {};
    const nlohmann::json* node = descend(&*it, group + QLatin1Char('.') + key);
    if (!node || !node->is_string() || node->get_ref<const std::string&>().empty())
        return {};
    return QString::fromStdString(node->get<std::string>());
}

QHash<QString, QString> Catalogue::texts(const QString& language) const
{
    QHash<QString, QString> out;
    if (!m_data)
        return out;
    const auto it = m_data->languages.constFind(language);
    if (it != m_data->languages.constEnd())
        flatten(*it, {}, out);
    return out;
}

QString fill(QString pattern, std::initializer_list<std::pair<QString, QString>> args)
{
    for (const auto& [name, value] : args)
        pattern.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return pattern;
}

QString text(const QString& group, const QString& key)
{
    // lookup() returns null for missing and empty texts alike, so the null test below covers both.
    const QString found = Catalogue::builtIn().lookup(currentLanguage(), group, key);
    return found.isNull() ? key : found;
}

QString text(const QString& group, const QString& key, std::initializer_list<std::pair<QString, QString>> args)
{
    return fill(text(group, key), args);
}

QString language()
{
    return currentLanguage();
}

void setLanguage(const QString& code)
{
    // Mapped before the comparison, so an empty code while English is current announces nothing.
    const QString next = code.isEmpty() ? kEnglish : code;
    if (next == currentLanguage())
        return;
    // Stored before the signal, so a slot that calls text() already gets the new language.
    currentLanguage() = next;
    Q_EMIT languageNotifier().languageChanged(next);
}

LanguageNotifier& languageNotifier()
{
    static LanguageNotifier notifier;
    return notifier;
}

} // namespace lumora::i18n
