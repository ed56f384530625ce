/*
 * Replays the chart from its tables: yes() and no() look up the row for the current step, apply()
 * carries out its effects and moves on, and shown() turns the accumulated state into what the
 * window should display.
 */
#include "chartmodel.h"

QString describe(const Shown &s)
{
    return QStringLiteral("text \"%1\", colour %2, No %3, panel %4, client %5x%6")
        .arg(QString(s.text).replace('\n', QStringLiteral("\\n")), s.colour.name(),
             s.noShown ? QStringLiteral("shown") : QStringLiteral("hidden"),
             s.panelShown ? QStringLiteral("shown") : QStringLiteral("hidden"))
        .arg(s.client.width())
        .arg(s.client.height());
}

void ChartModel::apply(const expected::Row &row)
{
    ++m_cues;
    // Keep, like an absent colour below, leaves what earlier rows set, so the state depends on the
    // path taken and not on the step alone.
    if (row.noButton != expected::No::Keep)
        m_noShown = row.noButton == expected::No::Show;
    if (row.color)
        m_colour = QColor(row.color->red, row.color->green, row.color->blue);
    if (row.next == 1)
        m_restarted = true;
    m_step = row.next;
}

bool ChartModel::yes()
{
    for (const expected::Row &row : expected::kYes)
        if (row.step == m_step) {
            apply(row);
            return true;
        }
    return false;
}

bool ChartModel::no()
{
    // A hidden button counts no cue and leaves the step alone.
    if (!m_noShown)
        return false;
    for (const expected::Row &row : expected::kNo)
        if (row.step == m_step) {
            apply(row);
            return true;
        }
    ++m_cues; // step 3: the cue plays, then the window closes
    return true;
}

Shown ChartModel::shown() const
{
    // Step 1 gives kInitial on a fresh model, but kStepText[1] once a row has led back to 1.
    const std::string_view bytes = m_step == 1 && !m_restarted ? expected::kInitial
                                                               : expected::kStepText[std::size_t(m_step)];
    // The tables hold Windows-1252 bytes; every byte the chart uses is Latin-1 too.
    return {QString::fromLatin1(bytes.data(), qsizetype(bytes.size())), m_colour, m_noShown, m_panel,
            m_panel ? QSize(377, 273) : QSize(377, 145)};
}
