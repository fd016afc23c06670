// Folder creation, test and removal on the system's paths ('\\' or '/', GBK names).
#pragma once

// Creates every missing folder of path, parent first. True when the folder exists afterwards;
// false for a null or empty path, a path of 1020 characters or more (nothing is created), or
// when some folder could not be made (a file in the way, no permission).
bool CreateDirPath(const char* path);

// True when path names an existing folder (a search of path + "\\*" finds an entry).
bool IsFolder(const char* path);

// Deletes every file and sub-folder of the folder, then the folder itself: 1 when the folder
// was removed, 0 otherwise (missing folder, something left that could not be deleted). A
// symbolic link inside, or given as the folder itself, is deleted as a link (1 when the link
// went); what it points to is never touched.
int RemoveDirTree(const char* path);
