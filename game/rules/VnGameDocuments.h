// The game's own documents (settings, profiles) on the disk: read whole, and
// saved through a temporary file that replaces the old one only once the new
// one is complete, so a failed save never destroys what was there. And the
// game's data documents (catalogues, objectives, subtitles), read through the
// application's file manager.
#pragma once

#include <string>

class VnXmlDocument;

// The folder of the game's user files: $XDG_DATA_HOME/Corvane/ (ends with '/').
std::string VnGetGameUserFolder();
// Loads the XML file into the document; false (logged) when it cannot be read or parsed.
bool VnLoadGameDocument(const std::string& path, VnXmlDocument& document);
// Writes the document over the file at path; false (logged) with the previous file kept.
bool VnSaveGameDocument(const std::string& path, VnXmlDocument& document);
// Creates the folder and every missing folder on its path; true when it exists.
bool VnMakeGameFolders(const std::string& path);
// True when the file exists and can be opened for reading.
bool VnGameFileReadable(const std::string& path);

enum class VnDataDocumentRead
{
    Loaded,
    Missing,    // no such file (or no application to ask)
    Unreadable, // there, but not a document
};
// Reads a data file into the document through the application's file manager; nothing is logged.
VnDataDocumentRead VnLoadDataDocument(const char* pcPath, VnXmlDocument& document);

// One running game per user: a lock on "instance.lock" in the game's user
// folder, held until VnUnlockGameInstance. Answers the lock's descriptor, -2
// when another running game holds it, -1 when no lock could be made (the game
// then runs without one).
int VnLockGameInstance();
void VnUnlockGameInstance(int iLock);
