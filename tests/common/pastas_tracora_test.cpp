// Where Tracora.ini and the working folder go: beside a portable copy, in the user's folders for
// an installed one.
#include "common/pastas_tracora.h"

#include <gtest/gtest.h>

#include <optional>

namespace tracora {
namespace {

namespace fs = std::filesystem;

// One row of the decision table: the situation given and the folders expected from it.
struct Caso {
    const char* nome;
    SituacaoPastas situacao;
    const char* configuracoes;  // nullptr: the decision throws
    const char* dados;
    // Follows the work folder, not the settings: the /mnt/rede/tracora row reads its settings
    // beside the program and still expects true.
    bool doUsuario;
};

// The defaults describe an ordinary user whose home is /home/ana, so a row spells out just what it
// varies. ini and gravavel are neighbouring bools, and swapping them still compiles.
SituacaoPastas Situacao(const char* pasta, bool ini, bool gravavel, const char* xdgConfig = "",
                        const char* xdgDados = "", const char* casa = "/home/ana") {
    return {pasta, ini, gravavel, xdgConfig, xdgDados, casa};
}

// The rows fix an order of precedence. Settings already beside the program are used from there,
// even in a system folder. Without them, both folders stay beside the program if its folder is
// writable and not a system one; otherwise each comes from its XDG folder when that is absolute,
// else from the home folder. The name tracora is appended to an XDG folder, so /srv/cfg becomes
// /srv/cfg/tracora.
TEST(PastasTracora, DecisionTable) {
    const Caso casos[] = {
        {"portable copy in a writable folder: both beside it, as always",
         Situacao("/opt/tracora", false, true), "/opt/tracora", "/opt/tracora", false},
        {"portable copy with its settings", Situacao("/home/ana/tracora", true, true),
         "/home/ana/tracora", "/home/ana/tracora", false},
        {"installed, the user cannot write /usr/bin: the user's folders",
         Situacao("/usr/bin", false, false), "/home/ana/.config/tracora",
         "/home/ana/.local/share/tracora", true},
        {"installed, run by root, who could write /usr/bin",
         Situacao("/usr/bin", false, true, "", "", "/root"), "/root/.config/tracora",
         "/root/.local/share/tracora", true},
        {"installed under /usr/local", Situacao("/usr/local/bin", false, true),
         "/home/ana/.config/tracora", "/home/ana/.local/share/tracora", true},
        {"the XDG folders when they are set",
         Situacao("/usr/bin", false, false, "/srv/cfg", "/srv/d"), "/srv/cfg/tracora",
         "/srv/d/tracora", true},
        {"relative XDG folders are ignored", Situacao("/usr/bin", false, false, "cfg", "dados"),
         "/home/ana/.config/tracora", "/home/ana/.local/share/tracora", true},
        {"read-only folder with its settings: those are read there, the work goes to the user's",
         Situacao("/mnt/rede/tracora", true, false), "/mnt/rede/tracora",
         "/home/ana/.local/share/tracora", true},
        {"settings an administrator put beside the installed program",
         Situacao("/usr/bin", true, true), "/usr/bin", "/home/ana/.local/share/tracora", true},
        {"portable copy needs no home folder", Situacao("/opt/tracora", false, true, "", "", ""),
         "/opt/tracora", "/opt/tracora", false},
        {"installed without a home folder: an error, not a folder relative to anywhere",
         Situacao("/usr/bin", false, false, "", "", ""), nullptr, nullptr, true},
        {"installed without a home folder but with both XDG folders",
         Situacao("/usr/bin", false, false, "/x/c", "/x/d", ""), "/x/c/tracora", "/x/d/tracora",
         true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Rows that expect an exception must leave the loop here, because building an fs::path
        // from their null pointers is undefined.
        if (!c.configuracoes) {
            EXPECT_THROW(DecidirPastas(c.situacao), std::runtime_error);
            continue;
        }
        const PastasTracora p = DecidirPastas(c.situacao);
        EXPECT_EQ(p.configuracoes, fs::path(c.configuracoes));
        EXPECT_EQ(p.dados, fs::path(c.dados));
        EXPECT_EQ(p.doUsuario, c.doUsuario);
    }
}

TEST(PastasTracora, SystemFolders) {
    // The trailing slash and the /usr/../usr/bin detour must not hide a system folder.
    for (const char* sim : {"/usr/bin", "/usr/local/bin", "/bin", "/sbin/", "/usr/../usr/bin"})
        EXPECT_TRUE(PastaDoSistema(sim)) << sim;
    // Matching goes by whole path components from the root: /usrx/bin merely shares its first
    // letters with /usr, /home/ana/usr/bin holds the name deeper down, and usr/bin is relative.
    for (const char* nao : {"/", "/opt/tracora", "/home/ana/usr/bin", "usr/bin", "/usrx/bin"})
        EXPECT_FALSE(PastaDoSistema(nao)) << nao;
}

}  // namespace
}  // namespace tracora
