// Where the programs load DLLs from. The installer starts from a folder the
// user does not control (a download folder, a share, a CD) and Windows may
// elevate it; a DLL placed there under the name of one that a system library
// loads on demand would otherwise run inside the program.
#pragma once

// Restricts DLL loading to the system folder. Each program calls it as the
// very first thing in WinMain, before anything can load a DLL on demand.
//
// With SetDefaultDllDirectories (Windows 8 and later; Windows 7, Vista and
// Server 2008 with update KB2533623) every later load by bare name searches
// the system folder only; msimg32.dll is then loaded from there at once,
// since Wine resolves its libraries' delayed imports (its uxtheme, through
// which the common controls 6 draw, delay-loads msimg32) along the default
// search path whatever this says.
// Without it, SetDllDirectoryA("") (Windows XP SP1
// and later) takes the current folder out of the search but not the
// program's own folder, so the DLLs that system libraries load on demand are
// loaded from the system folder by full path ahead of time
// (PreloadOnDemandDlls): a later load by bare name finds them loaded.
void RestrictDllSearch();

// The fallback's preloading on its own, for systems without
// SetDefaultDllDirectories.
void PreloadOnDemandDlls();
