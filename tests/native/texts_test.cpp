// The programs' texts are Windows-1252 bytes written as escapes; here each is
// compared with its ordinary (UTF-8) spelling, converted independently.
#include <gtest/gtest.h>

#include <string>

#include "common/texts.h"

namespace {

// UTF-8 to Windows-1252 for the letters the texts use: the Latin-1 range,
// which Windows-1252 shares byte for byte from 0xA0 on.
std::string ToWindows1252(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
            EXPECT_GE(code, 0xA0u);
            EXPECT_LE(code, 0xFFu);
            out += static_cast<char>(code);
        } else {
            ADD_FAILURE() << "unexpected UTF-8 in " << utf8;
        }
    }
    return out;
}

struct TextCase {
    const char* Name;
    const char* Stored;
    const char* Utf8;
};

class TextBytesTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextBytesTest, IsWindows1252) {
    EXPECT_EQ(std::string(GetParam().Stored), ToWindows1252(GetParam().Utf8));
}

INSTANTIATE_TEST_SUITE_P(Texts, TextBytesTest, testing::Values(
    TextCase{"LogHeaderLine1", texts::LogHeaderLine1, "QUORVEL Kestrow 2.0 - Install.log"},
    TextCase{"LogHeaderLine2", texts::LogHeaderLine2, "Nicht verändern, nicht löschen!"},
    TextCase{"InvalidDataType", texts::InvalidDataType, "Ungültiger Datentyp für '%s'"},
    TextCase{"CannotSetData", texts::CannotSetData, "Konnte Daten für '%s' nicht setzen"},
    TextCase{"InstallLogDamaged", texts::InstallLogDamaged,
             "O ficheiro Install.log está corrompido! A instalação não pode ser efectuada!"},
    TextCase{"InstallImpossible", texts::InstallImpossible, "A instalação não pode ser efectuada!"},
    TextCase{"UninstallLogDamaged", texts::UninstallLogDamaged,
             "O ficheiro Install.log está corrompido! A deinstalação não pode ser efectuada!"},
    TextCase{"UninstallImpossible", texts::UninstallImpossible, "A deinstalação não pode ser efectuada!"},
    TextCase{"MachineInstallationFolder", texts::MachineInstallationFolder,
             "A pasta %s pertence a uma instalação para todos os utilizadores. A deinstalação não pode ser "
             "efectuada!"},
    TextCase{"InstalledForAllUsers", texts::InstalledForAllUsers,
             "O programa %s já está instalado para todos os utilizadores deste computador, em %s. "
             "A instalação não pode ser efectuada!"},
    TextCase{"InstalledForThisUser", texts::InstalledForThisUser,
             "O programa %s já está instalado só para este utilizador, em %s. Desinstale-o primeiro. "
             "A instalação não pode ser efectuada!"},
    TextCase{"FatalCaption", texts::FatalCaption, "Application Error"},
    TextCase{"ExtractCaption", texts::ExtractCaption, "Extracção"},
    TextCase{"ExtractNoPayload", texts::ExtractNoPayload,
             "Este programa de instalação não traz a distribuição dentro de si: não há nada a extrair."},
    TextCase{"ExtractFolderNotEmpty", texts::ExtractFolderNotEmpty,
             "A pasta %s já existe e não está vazia. A extracção não pode ser efectuada!"},
    TextCase{"ExtractFailed", texts::ExtractFailed, "A distribuição não pôde ser extraída para %s."},
    TextCase{"ExtractDone", texts::ExtractDone, "A distribuição foi extraída para %s."},
    TextCase{"NextButton", texts::NextButton, "Próximo >"},
    TextCase{"InstallerHeading", texts::InstallerHeading, "Bem-vindo ao programa de instalação de "},
    TextCase{"InstallerNote", texts::InstallerNote,
             "Este software contém um programa de desinstalação. Este encontra-se no painel de controlo do Windows "
             "em Software.\r\rCom o parâmetro de linha de comando silencioso pode proceder à instalação sem "
             "interacção para o utilizador."},
    TextCase{"DesktopIconText", texts::DesktopIconText, "Criar um ícone de atalho no ambiente de trabalho"},
    TextCase{"StartProgramText", texts::StartProgramText, "Iniciar o programa depois da instalação"},
    TextCase{"ConfirmExitText", texts::ConfirmExitText, "Pretende mesmo sair do programa?"},
    TextCase{"CoInitializeFailed", texts::CoInitializeFailed, "CoInitialize failed (0x%.8x)"},
    TextCase{"UninstallerHeading", texts::UninstallerHeading, "Bem-vindo ao programa de desinstalação de "},
    TextCase{"ConfirmUninstallCaption", texts::ConfirmUninstallCaption, "Iniciar a desinstalação?"},
    TextCase{"UninstallProgressHeading", texts::UninstallProgressHeading,
             "Desinstalação do programa em curso... Por favor, aguarde..."},
    TextCase{"UninstallDone", texts::UninstallDone, "A desinstalação está concluída!"},
    TextCase{"UninstallDoneCaption", texts::UninstallDoneCaption, "A desinstalação está concluíd"},
    TextCase{"InstallDone", texts::InstallDone, "A instalação está concluída."},
    TextCase{"InstallDoneCaption", texts::InstallDoneCaption, "A instalação está concluída"},
    TextCase{"InstallDoneStarting", texts::InstallDoneStarting, " O programa irá agora ser iniciado pela primeira vez."},
    TextCase{"InstallProgressHeading", texts::InstallProgressHeading,
             "Instalação do programa em curso... Por favor, aguarde..."},
    TextCase{"ProgrammePrefix", texts::ProgrammePrefix, "C:\\PROGRAMME\\"},
    TextCase{"DefaultBaseFolder", texts::DefaultBaseFolder, "c:\\programs\\"},
    TextCase{"RestartWaitsOne", texts::RestartWaitsOne,
             "O ficheiro seguinte está a ser utilizado por outro programa e será removido quando o computador for "
             "reiniciado:"},
    TextCase{"RestartWaitsMany", texts::RestartWaitsMany,
             "Os ficheiros seguintes estão a ser utilizados por outros programas e serão removidos quando o "
             "computador for reiniciado:"},
    TextCase{"InstallDoneDesktopOnly", texts::InstallDoneDesktopOnly, " Foi criado um atalho no ambiente de trabalho."},
    TextCase{"ShortcutsNotMade", texts::ShortcutsNotMade, " Não foi possível criar alguns atalhos."},
    TextCase{"PathTooLongHas", texts::PathTooLongHas, "é demasiado longo: tem "},
    TextCase{"PathTooLongLimit", texts::PathTooLongLimit, " caracteres, e o Windows aceita no máximo "},
    TextCase{"FileLimitEnd", texts::FileLimitEnd, " num caminho de ficheiro (MAX_PATH)."},
    TextCase{"ChooseShorterTarget", texts::ChooseShorterTarget, " Escolha uma pasta de destino mais curta."},
    TextCase{"ProposedFolderTooLongEnd", texts::ProposedFolderTooLongEnd,
             ") não deixa espaço para a pasta do programa."},
    TextCase{"CopyDiskFull", texts::CopyDiskFull, "O disco está cheio."},
    TextCase{"InstallFailedDiskFull", texts::InstallFailedDiskFull,
             "A instalação falhou porque o disco está cheio. Nada foi alterado. Liberte espaço no disco e tente de "
             "novo."}
), [](const testing::TestParamInfo<TextCase>& info) { return info.param.Name; });

TEST(Texts, HeaderUmlautsAreSingleBytes) {
    std::string line2 = texts::LogHeaderLine2;
    EXPECT_EQ(line2.size(), 31u);
    EXPECT_EQ(static_cast<unsigned char>(line2[9]), 0xE4);
    EXPECT_EQ(static_cast<unsigned char>(line2[24]), 0xF6);
}

}  // namespace
