#include "client/net/normal_clnt.h"

// Placeholder bodies until the downloads land.
int TNormalClnt::DownloadSystemFiles(HWND) { return 2; }
int TNormalClnt::DownloadMarketInfo() { return -1; }
void TNormalClnt::DownloadCfgFile(HWND, const char*, int) {}
bool TNormalClnt::DownloadFile(const char*, const char*) { return false; }
int TNormalClnt::DownloadListedFiles(HWND, const char*, int) { return 1; }
bool TNormalClnt::DownloadBlocks() { return false; }
bool TNormalClnt::DownloadBlockTypes() { return false; }
bool TNormalClnt::DownloadBlockIndex(int) { return false; }
bool TNormalClnt::DownloadBlockFiles(const BYTE*, int) { return false; }
bool TNormalClnt::DownloadBondsInfo() { return false; }
bool TNormalClnt::DownloadBondValues(int) { return false; }
int TNormalClnt::SyncMarketStates(int) { return -1; }
int TNormalClnt::DownloadNameTable(int) { return -1; }
bool ReadWholeFile(const char*, BYTE**, int*) { return false; }
bool WriteWholeFile(const char*, const void*, int) { return true; }
