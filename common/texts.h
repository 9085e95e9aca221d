// Every text the programs show or compare, in one place.
//
// The texts are stored as Windows-1252 bytes, whatever the system's code
// page: a non-ASCII letter is written as its hexadecimal escape (\xE4 is "a"
// with diaeresis, and so on). They are converted from Windows-1252 where they
// are used (common/text_encoding.h): to UTF-16 where a window or a box shows
// them, to UTF-8 where a message joins them with a name. A native test
// compares each of them with its Unicode spelling.
#pragma once

namespace texts {

// Install.log: the two fixed header lines.
inline constexpr char LogHeaderLine1[] = "QUORVEL Kestrow 2.0 - Install.log";
inline constexpr char LogHeaderLine2[] = "Nicht ver\xE4" "ndern, nicht l\xF6" "schen!";
inline constexpr char LogFileName[] = "Install.log";
inline constexpr char ProgrammePrefix[] = "C:\\PROGRAMME\\";

// Labels with a meaning of their own; any other label is a shortcut caption.
inline constexpr char TagDeinst[] = "DEINST!";
inline constexpr char TagExec[] = "EXEC!";
inline constexpr char TagAutostart[] = "AUTOSTART!";
inline constexpr char TagNein[] = "NEIN!";
inline constexpr char TagNeinIfNotExist[] = "NEINIFNOTEXIST!";

// Fatal errors.
inline constexpr char FatalCaption[] = "Application Error";
inline constexpr char RegistryErrorName[] = "Registry error";
inline constexpr char InvalidDataType[] = "Ung\xFCltiger Datentyp f\xFCr '%s'";
inline constexpr char CannotSetData[] = "Konnte Daten f\xFCr '%s' nicht setzen";

// The installer's start-up.
inline constexpr char InstallLogDamaged[] =
    "O ficheiro Install.log est\xE1 corrompido! A instala\xE7\xE3o n\xE3o pode ser efectuada!";
inline constexpr char InstallImpossible[] = "A instala\xE7\xE3o n\xE3o pode ser efectuada!";

// The uninstaller's start-up.
inline constexpr char UninstallLogDamaged[] =
    "O ficheiro Install.log est\xE1 corrompido! A deinstala\xE7\xE3o n\xE3o pode ser efectuada!";
inline constexpr char UninstallImpossible[] = "A deinstala\xE7\xE3o n\xE3o pode ser efectuada!";
// A run without an administrator's rights and a folder that a machine-wide
// entry claims: that installation is not the user's to remove.
inline constexpr char MachineInstallationFolder[] =
    "A pasta %s pertence a uma instala\xE7\xE3o para todos os utilizadores. A deinstala\xE7\xE3o n\xE3o pode ser "
    "efectuada!";

// Window toolkit.
inline constexpr char CannotRegisterClass[] = "Can not Register Class";
inline constexpr char ConfirmExitText[] = "Pretende mesmo sair do programa?";
inline constexpr char ConfirmExitCaption[] = "Sair do programa";
inline constexpr char WelcomeClass[] = "QuorClass";
inline constexpr char ProgressClass[] = "KestrowWndclass";
inline constexpr char FontFace[] = "MS Sans Serif";
inline constexpr char NextButton[] = "Pr\xF3ximo >";
inline constexpr char CancelButton[] = "Cancelar";

// The installer's welcome window.
inline constexpr char InstallerTitle[] = "QUORVEL Install";
inline constexpr char InstallerHeading[] = "Bem-vindo ao programa de instala\xE7\xE3o de ";
inline constexpr char SourceLabel[] = "Ficheiro fonte:";
inline constexpr char TargetLabel[] = "Pasta de destino:";
inline constexpr char InstallerNote[] =
    "Este software cont\xE9m um programa de desinstala\xE7\xE3o. Este encontra-se no painel de controlo do "
    "Windows em Software.\r\r"
    "Com o par\xE2metro de linha de comando silencioso pode proceder \xE0 instala\xE7\xE3o sem interac\xE7\xE3o "
    "para o utilizador.";
inline constexpr char BrowseButton[] = "Navegar...";
inline constexpr char DesktopIconText[] = "Criar um \xED" "cone de atalho no ambiente de trabalho";
inline constexpr char StartProgramText[] = "Iniciar o programa depois da instala\xE7\xE3o";
inline constexpr char BrowseTitle[] = "Choose destination folder";
inline constexpr char SilentArgument[] = "-silent";

// "setup.exe -extract DIR": the distribution the program carries, written
// out as a folder distribution.
inline constexpr char ExtractArgument[] = "-extract";
inline constexpr char ExtractCaption[] = "Extrac\xE7\xE3o";
inline constexpr char ExtractNoPayload[] =
    "Este programa de instala\xE7\xE3o n\xE3o traz a distribui\xE7\xE3o dentro de si: n\xE3o h\xE1 nada a extrair.";
inline constexpr char ExtractNoFolder[] =
    "Indique o caminho completo da pasta para onde extrair: setup.exe -extract C:\\PASTA";
// %s: the folder.
inline constexpr char ExtractFolderNotEmpty[] =
    "A pasta %s j\xE1 existe e n\xE3o est\xE1 vazia. A extrac\xE7\xE3o n\xE3o pode ser efectuada!";
inline constexpr char ExtractFailed[] = "A distribui\xE7\xE3o n\xE3o p\xF4" "de ser extra\xED" "da para %s.";
inline constexpr char ExtractDone[] = "A distribui\xE7\xE3o foi extra\xED" "da para %s.";

// The install run.
inline constexpr char InstallProgressHeading[] =
    "Instala\xE7\xE3o do programa em curso... Por favor, aguarde...";
inline constexpr char CopyPrefix[] = "Copiar ";
inline constexpr char CopyTo[] = " para ";
inline constexpr char CopyEllipsis[] = "...";
inline constexpr char CopyError[] = "Erro ao copiar o ficheiro ";
inline constexpr char CopyErrorEnd[] = " !";
inline constexpr char InstallDone[] = "A instala\xE7\xE3o est\xE1 conclu\xED" "da.";
inline constexpr char InstallDoneCaption[] = "A instala\xE7\xE3o est\xE1 conclu\xED" "da";
inline constexpr char InstallDoneWithDesktop[] =
    " Foram criados uma entrada no menu Iniciar e um atalho no ambiente de trabalho.";
inline constexpr char InstallDoneMenuOnly[] = " Foi criada uma entrada no menu Iniciar.";
inline constexpr char InstallDoneStarting[] = " O programa ir\xE1 agora ser iniciado pela primeira vez.";
inline constexpr char OtherProductEntry[] =
    "J\xE1 existe outro programa registado com o nome %s. A instala\xE7\xE3o n\xE3o pode ser efectuada!";
// The other kind of installation of the same product exists for this user:
// the product's name (its folder name) and the folder of that installation.
inline constexpr char InstalledForAllUsers[] =
    "O programa %s j\xE1 est\xE1 instalado para todos os utilizadores deste computador, em %s. "
    "A instala\xE7\xE3o n\xE3o pode ser efectuada!";
inline constexpr char InstalledForThisUser[] =
    "O programa %s j\xE1 est\xE1 instalado s\xF3 para este utilizador, em %s. Desinstale-o primeiro. "
    "A instala\xE7\xE3o n\xE3o pode ser efectuada!";
inline constexpr char OtherProgramFile[] =
    "O ficheiro %s pertence a outro programa. A instala\xE7\xE3o n\xE3o pode ser efectuada!";
inline constexpr char FileInUse[] =
    "O ficheiro %s est\xE1 a ser utilizado por outro programa. Feche esse programa e tente de novo.";
inline constexpr char FileInUseCaption[] = "Ficheiro em utiliza\xE7\xE3o";
inline constexpr char DiskFull[] =
    "N\xE3o h\xE1 espa\xE7o suficiente em %s: s\xE3o precisos %s KB e h\xE1 %s KB livres.";
inline constexpr char DiskFullCaption[] = "Espa\xE7o insuficiente";
inline constexpr char InstallFailed[] = "A instala\xE7\xE3o falhou. Nada foi alterado.";
// A full disk, said as such wherever it stops the install: after the copy
// error's text, and in place of the last message.
inline constexpr char CopyDiskFull[] = "O disco est\xE1 cheio.";
inline constexpr char InstallFailedDiskFull[] =
    "A instala\xE7\xE3o falhou porque o disco est\xE1 cheio. Nada foi alterado. Liberte espa\xE7o no disco e "
    "tente de novo.";
inline constexpr char InstallFailedCaption[] = "A instala\xE7\xE3o falhou";
// Both programs: the journal of an earlier run in the folder was refused.
inline constexpr char JournalRefused[] =
    "Uma instala\xE7\xE3o anterior nesta pasta foi interrompida e o seu registo n\xE3o p\xF4" "de ser verificado. "
    "Nada foi alterado.";
inline constexpr char EmptyTarget[] = "Por favor, indique a pasta de destino.";
// A destination that would pass a limit of Windows' paths (common/path_limits.h):
// "O caminho" CR LF <path> CR LF "é demasiado longo: tem <n> caracteres, e o
// Windows aceita no máximo <m> num caminho de ficheiro (MAX_PATH)." and what
// to do. When the destination is the one proposed under the system's folder,
// a sentence naming that folder's value comes first.
inline constexpr char PathTooLong[] = "O caminho";
inline constexpr char PathTooLongHas[] = "\xE9 demasiado longo: tem ";
inline constexpr char PathTooLongLimit[] = " caracteres, e o Windows aceita no m\xE1ximo ";
inline constexpr char FileLimitEnd[] = " num caminho de ficheiro (MAX_PATH).";
inline constexpr char FolderLimitEnd[] = " num caminho de pasta.";
inline constexpr char ChooseShorterTarget[] = " Escolha uma pasta de destino mais curta.";
inline constexpr char ProposedFolderTooLong[] = "A pasta de programas indicada pelo Windows (";
inline constexpr char ProposedFolderTooLongEnd[] = ") n\xE3o deixa espa\xE7o para a pasta do programa.";
inline constexpr char ProposedTargetHas[] = "A pasta de destino proposta teria ";
inline constexpr char LinkExtension[] = ".lnk";
inline constexpr char UninstallLink[] = "Uninstall.lnk";
inline constexpr char OpenVerb[] = "open";

// The uninstaller.
inline constexpr char UninstallerTitle[] = "QUORVEL Uninstall";
inline constexpr char UninstallerHeading[] = "Bem-vindo ao programa de desinstala\xE7\xE3o de ";
inline constexpr char ProgramFolderLabel[] = "Pasta do programa:";
inline constexpr char UninstallerNote[] =
    "Com este programa, pode remover o software instalado a partir do seu computador!";
inline constexpr char ConfirmUninstall[] = "Pretende mesmo desinstalar o programa?";
inline constexpr char ConfirmUninstallCaption[] = "Iniciar a desinstala\xE7\xE3o?";
inline constexpr char UninstallProgressHeading[] =
    "Desinstala\xE7\xE3o do programa em curso... Por favor, aguarde...";
inline constexpr char UninstallProgressText[] = "Remover programa...";
inline constexpr char UninstallDone[] = "A desinstala\xE7\xE3o est\xE1 conclu\xED" "da!";
inline constexpr char UninstallDoneCaption[] = "A desinstala\xE7\xE3o est\xE1 conclu\xED" "d";

// Shell folders.
inline constexpr char ShellFoldersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr char ProgramsValue[] = "Programs";
inline constexpr char MallocFailed[] = "Couldn't get pointer to IMalloc interface.";
inline constexpr char MallocFailedCaption[] = "SHGetMalloc(pMalloc)";

// COM.
inline constexpr char ComErrorName[] = "COM error";
inline constexpr char CoInitializeFailed[] = "CoInitialize failed (0x%.8x)";
inline constexpr char ShellLinkErrorName[] = "Shell link error";

// Registry locations.
inline constexpr char CurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr char UninstallKeyPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr char VolatileEnvironmentKey[] = "Volatile Environment";
inline constexpr char ProgramFilesDirValue[] = "ProgramFilesDir";
inline constexpr char AppDataValue[] = "APPDATA";
inline constexpr char DisplayNameValue[] = "DisplayName";
inline constexpr char UninstallStringValue[] = "UninstallString";
inline constexpr char QuietUninstallStringValue[] = "QuietUninstallString";
inline constexpr char InstallLocationValue[] = "InstallLocation";
inline constexpr char DisplayIconValue[] = "DisplayIcon";
inline constexpr char EstimatedSizeValue[] = "EstimatedSize";
inline constexpr char NoModifyValue[] = "NoModify";
inline constexpr char NoRepairValue[] = "NoRepair";
inline constexpr char DisplayVersionValue[] = "DisplayVersion";
inline constexpr char PublisherValue[] = "Publisher";
inline constexpr char UrlInfoAboutValue[] = "URLInfoAbout";
// What the install made, so that a removal takes no more: the number of
// folder levels, the product folder first and then its parents, that it
// made (REG_DWORD), and the Start-menu group folder it made, as the log's
// GroupName (REG_SZ; empty when the group was there before).
inline constexpr char FoldersMadeValue[] = "FoldersMade";
inline constexpr char GroupMadeValue[] = "GroupMade";
// Where the install made its shortcuts, when not in the Start menu and on the
// desktop of the user who ran it: "AllUsers", the all-users Start menu and
// desktop (REG_SZ; written only then, in the machine's entry).
inline constexpr char ShortcutScopeValue[] = "ShortcutScope";
inline constexpr char ShortcutScopeAllUsers[] = "AllUsers";
inline constexpr char InstallDateValue[] = "InstallDate";
inline constexpr char VersionMajorValue[] = "VersionMajor";
inline constexpr char VersionMinorValue[] = "VersionMinor";
inline constexpr char DefaultBaseFolder[] = "c:\\programs\\";

// Completion messages of both programs, when not everything could be done
// at once: files that wait for the next restart, each named on a line of
// its own after the sentence; shortcuts that could not be made.
inline constexpr char RestartWaitsOne[] =
    "O ficheiro seguinte est\xE1 a ser utilizado por outro programa e ser\xE1 removido quando o computador for "
    "reiniciado:";
inline constexpr char RestartWaitsMany[] =
    "Os ficheiros seguintes est\xE3o a ser utilizados por outros programas e ser\xE3o removidos quando o computador "
    "for reiniciado:";
inline constexpr char InstallDoneDesktopOnly[] = " Foi criado um atalho no ambiente de trabalho.";
inline constexpr char ShortcutsNotMade[] = " N\xE3o foi poss\xEDvel criar alguns atalhos.";

}  // namespace texts
