#pragma once

#include "common/scheduler.h"
#include "projects/search_result.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;

namespace lumora {

// What the search dialog asks of the program. Every member is set.
struct SearchDialogDeps {
    Scheduler& scheduler;
    std::function<QString()> currentUserId;  // empty: nobody signed in, nothing is searched
    std::function<QString()> activeScriptId; // empty: no script open
    // Runs a search and hands the results back on the interface thread, later or at once.
    std::function<void(const SearchQuery&, std::function<void(std::vector<SearchResult>)>)> run;
};

// The search across every script: a field, the results grouped by script and a footer of keys. It
// searches DEBOUNCE_MS after the last change; Up and Down move through the results, Enter chooses one,
// Escape closes. Closing clears the text and the results.
class SearchDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr qint64 DEBOUNCE_MS = 300;
    static constexpr int LIMIT = 30;
    static constexpr int LIST_MAX_HEIGHT = 400;
    static constexpr int MESSAGE_HEIGHT = 200;

    enum class State { Hint, Searching, NoResults, Results };

    explicit SearchDialog(SearchDialogDeps deps, QWidget* parent = nullptr);
    ~SearchDialog() override;

    State state() const { return m_state; }
    QLineEdit* field() const { return m_field; }
    QListWidget* list() const { return m_list; }
    const std::vector<SearchResult>& results() const { return m_results; }
    // The chosen result's index in results(); -1 without one.
    int selectedIndex() const;
    QString emptyText() const;
    QString countText() const;

    // The excerpt as rich text, with the first occurrence of the matched text (ignoring case) marked.
    static QString markedExcerpt(const QString& excerpt, const QString& matchedText, const QColor& mark);

Q_SIGNALS:
    // The dialog has closed itself for this result.
    void resultChosen(const lumora::SearchResult& result);

public Q_SLOTS:
    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    QWidget* buildStates();
    QWidget* buildFooter();
    void textChanged(const QString& text);
    void startSearch();
    void showResults(std::vector<SearchResult> results);
    void setState(State state);
    void rebuildList();
    void place(QListWidgetItem* item, QWidget* widget);
    QWidget* groupHeader(const SearchResult& first);
    QWidget* resultRow(const SearchResult& result);
    void moveSelection(int step);
    void chooseSelected();
    void clear();

    SearchDialogDeps m_deps;
    QLineEdit* m_field = nullptr;
    QStackedWidget* m_states = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QLabel* m_count = nullptr;
    State m_state = State::Hint;
    std::vector<SearchResult> m_results;
    std::vector<QListWidgetItem*> m_items; // one per result, in order
    TimerId m_debounce = 0;
    quint64 m_generation = 0; // a search whose generation is past answers nobody
};

} // namespace lumora
