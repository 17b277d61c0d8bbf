#include "kit/ui/work_progress_dialog.h"

#include "kit/background_work.h"
#include "kit/i18n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

WorkProgressDialog::WorkProgressDialog(BackgroundWork& work, const QString& label, QWidget* parent)
    : QDialog(parent), m_work(work)
{
    setObjectName(QStringLiteral("workProgressDialog"));
    setWindowTitle(label);
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    m_label = new QLabel(label, this);
    column->addWidget(m_label);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("workProgress"));
    m_bar->setMinimumWidth(320);
    m_bar->setRange(0, 0);
    column->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelWork"));
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &WorkProgressDialog::reject);
    connect(&work, &BackgroundWork::progressed, this, &WorkProgressDialog::update);
    // Not close(): a dialog's close goes through reject(), which only asks the job to stop.
    connect(&work, &BackgroundWork::finished, this, [this] {
        hide();
        deleteLater();
    });
    if (const WorkProgress* progress = work.progress())
        update(progress->done(), progress->total(), progress->isCancellable());
    retranslate();
}

void WorkProgressDialog::setLabel(const QString& label)
{
    setWindowTitle(label);
    m_label->setText(label);
}

void WorkProgressDialog::update(qint64 done, qint64 total, bool cancellable)
{
    if (total <= 0) {
        m_bar->setRange(0, 0); // a step that cannot be counted: busy
    } else {
        // QProgressBar counts in int; a file's bytes may not fit, so show thousandths.
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
    }
    m_cancel->setVisible(cancellable);
}

void WorkProgressDialog::reject()
{
    // The dialog stays until the job has stopped: closing it now would let the writer touch what the
    // job is still working on.
    if (m_work.progress() && m_work.progress()->isCancellable()) {
        m_work.cancel();
        m_cancel->setEnabled(false);
    }
}

void WorkProgressDialog::follow(BackgroundWork& work, QWidget* parent, std::function<QString()> label)
{
    QObject::connect(&work, &BackgroundWork::progressShown, parent, [&work, parent, label = std::move(label)] {
        auto* dialog = new WorkProgressDialog(work, label(), parent);
        QObject::connect(&i18n::languageNotifier(), &i18n::LanguageNotifier::languageChanged, dialog,
                         [dialog, label] { dialog->setLabel(label()); });
        dialog->show();
    });
}

void WorkProgressDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void WorkProgressDialog::retranslate()
{
    m_cancel->setText(i18n::text(QStringLiteral("common"), QStringLiteral("cancel")));
}

} // namespace lumora
