#pragma once

// The one progress display of the command-line tool. Every command that shows progress
// (download, flash, sideload, backup, restore, fastboot ...) makes a ProgressPrinter, tells it
// the total once known and each new count, and says its stage lines through Note():
//
//     ProgressPrinter progress(QStringLiteral("sending"));
//     progress.SetTotal(size);
//     progress.Update(sent);  // as often as the job reports
//     progress.Finish();
//
// On a terminal it redraws one line (per cent, bytes, speed, time left); on a pipe or file
// it prints a plain line at every 10 % and at least every 5 s; with --quiet it prints nothing,
// and neither does Note(): the command prints only its verdict.

#include <QString>
#include <cstdio>
#include <functional>

namespace kfcli {

// --quiet (or -q) anywhere on the command line; main takes it out of the arguments.
void SetQuiet(bool quiet);
bool Quiet();

// A stage line on standard output, unless --quiet.
void Note(const QString& text);

QString HumanBytes(qint64 bytes);

class ProgressPrinter {
public:
    enum class Mode { Terminal, Lines, Silent };
    // Milliseconds from any fixed point.
    using Clock = std::function<qint64()>;

    // label names what is counted ("downloading", "sent"); the mode follows the output: a
    // terminal redraws, anything else gets lines, --quiet silences it.
    explicit ProgressPrinter(QString label, FILE* out = stdout);
    ProgressPrinter(QString label, FILE* out, Mode mode, Clock clock);
    ~ProgressPrinter();
    ProgressPrinter(const ProgressPrinter&) = delete;
    ProgressPrinter& operator=(const ProgressPrinter&) = delete;

    static Mode ModeFor(FILE* out);
    Mode GetMode() const { return m_mode; }

    // 0: unknown (no per cent, no time left).
    void SetTotal(qint64 total);
    // The count so far (a resumed download counts the bytes it started from; the speed is
    // this run's, from the first count).
    void Update(qint64 done);
    // A stage line that the bar must not overwrite (it is drawn again at the next update).
    void Note(const QString& text);
    // Shows the last count if it was not shown yet and ends the redrawn line.
    void Finish();

    // The text of one progress line for these figures (speed in bytes/s, <0: not known yet).
    QString Describe(qint64 done, double speed) const;

private:
    void Draw(qint64 now);
    void Write(const QString& text);

    const QString m_label;
    FILE* const m_out;
    const Mode m_mode;
    const Clock m_clock;
    qint64 m_total = 0;
    qint64 m_done = -1;
    qint64 m_firstDone = 0;
    qint64 m_startMs = -1;
    qint64 m_lastDrawMs = -1;
    int m_lastStep = -1;  // the last tenth printed as a line
    qint64 m_drawnDone = -1;
    int m_drawnWidth = 0;  // the redrawn line's length on the terminal
};

}  // namespace kfcli
