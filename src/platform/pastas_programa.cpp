// The program's folders, decided and made the same way on every system from what the system
// reports (SituacaoDoSistema) and how it makes a private folder.
#include "platform/interno.h"
#include "platform/plataforma.h"

namespace tracora::plataforma {

namespace fs = std::filesystem;

PastasTracora PastasDoPrograma(const fs::path& pastaExecutavel) {
    return DecidirPastas(SituacaoDoSistema(pastaExecutavel));
}

void PrepararPastas(const PastasTracora& pastas) {
    if (!pastas.doUsuario) return;
    // Tracora.ini kept beside the executable needs no folder of the user's.
    if (!fs::exists(pastas.configuracoes / interno::kNomeConfiguracoes))
        interno::CriarPastaDoUsuario(pastas.configuracoes);
    interno::CriarPastaDoUsuario(pastas.dados);
}

}  // namespace tracora::plataforma
