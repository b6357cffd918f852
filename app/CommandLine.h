#pragma once

#include <QString>
#include <QStringList>

// What the monitor's command line asks for. The language switch is accepted in every form
// users know from the platform (-l de, -lde, -l:de, /L:DE); its value is kept in lower case.
// The toolkit's standard options (-platform, -geometry, -style, ...) are accepted beside the
// program's own and left to the toolkit, so the whole line can be checked before a window
// system connection exists.
struct TCommandLine {
    QString Language;       // "de", "en", another value as given, or empty when absent
    QString ScreenshotFile; // --screenshot FILE, empty when absent
    QString SocketPath;     // --socket PATH, empty when absent
    QString Remote;         // --remote [USER@]HOST[:SOCKET], checked; empty when absent
    bool ShowHelp = false;
    bool ShowVersion = false;
    QString Error;    // non-empty when the command line cannot be used
    QString HelpText; // the text --help prints
};

// Parses the program's arguments (the first is the program itself) as given to main().
TCommandLine ParseCommandLine(const QStringList& arguments);
