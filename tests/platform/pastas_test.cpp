// The system's side of where Tracora.ini and the working folder go: what the system says of a
// folder, and the user's folders made private.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/plataforma.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using namespace teste;

TEST(PastasTracora, TheSystemsSituationOfAFolder) {
    PastaTemporaria tmp;
    SituacaoPastas s = plataforma::SituacaoDoSistema(tmp.Caminho());
    EXPECT_FALSE(s.configuracoesAoLado);
    EXPECT_TRUE(s.gravavel);
    EXPECT_FALSE(s.casa.empty());
    fs::create_directory(tmp / "Tracora.ini");  // a folder by that name is no settings file
    EXPECT_FALSE(plataforma::SituacaoDoSistema(tmp.Caminho()).configuracoesAoLado);
    fs::remove(tmp / "Tracora.ini");
    GravarArquivo(tmp / "Tracora.ini", "[ODBC]\r\n");
    s = plataforma::SituacaoDoSistema(tmp.Caminho());
    EXPECT_TRUE(s.configuracoesAoLado);
    EXPECT_EQ(plataforma::PastasDoPrograma(tmp.Caminho()).dados, tmp.Caminho());
}

TEST(PastasTracora, TheUsersFoldersAreMadePrivateAndOthersLeftAlone) {
    PastaTemporaria tmp;
    plataforma::PrepararPastas({tmp / "cfg" / "tracora", tmp / "dados" / "tracora", true});
    for (const char* pasta : {"cfg/tracora", "dados/tracora"}) {
        struct stat st {};
        ASSERT_EQ(::stat((tmp / pasta).c_str(), &st), 0) << pasta;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << pasta;
    }
    // A portable or chosen folder is never made: a wrong --pasta must not leave folders behind.
    plataforma::PrepararPastas(PastasEscolhidas(tmp / "escolhida"));
    EXPECT_FALSE(fs::exists(tmp / "escolhida"));
    // Settings beside the executable, work in the user's folder: only the latter is made.
    GravarArquivo(tmp / "Tracora.ini", "");
    plataforma::PrepararPastas({tmp.Caminho(), tmp / "so-dados", true});
    EXPECT_TRUE(fs::is_directory(tmp / "so-dados"));
}

}  // namespace
}  // namespace tracora
