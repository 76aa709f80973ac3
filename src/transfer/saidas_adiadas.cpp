/*
 * Records calls meant for an observer, and lines meant for a log, as small events that are
 * repeated later. Each recording method appends one event to eventos_, its texts copied end to end
 * into the shared buffer textos_. Replay casts the stored numbers back to their enums and reads
 * the texts from that buffer. Nothing here locks, so recording must be over before another thread
 * replays.
 */
#include "transfer/saidas_adiadas.h"

#include <cstdint>
#include <stdexcept>

namespace tracora {

// Returns an offset and a length, not a view, because a later append may move the buffer. With
// "abc" already stored, "de" yields {3, 2}.
SaidasAdiadas::Trecho SaidasAdiadas::Guardar(std::string_view texto) {
    // Checked before the append: the casts below then lose no bits, and on a throw the calling
    // method adds no event.
    if (textos_.size() + texto.size() > UINT32_MAX)
        throw std::length_error("deferred outputs exceed 4 GiB");
    const Trecho t{static_cast<std::uint32_t>(textos_.size()),
                   static_cast<std::uint32_t>(texto.size())};
    textos_.append(texto);
    return t;
}

void SaidasAdiadas::Linha(std::string_view linha) {
    eventos_.push_back({Tipo::Linha, 0, 0, Guardar(linha), {}});
}

void SaidasAdiadas::DefinirRotulo(Rotulo r, std::string_view texto) {
    eventos_.push_back({Tipo::Rotulo, static_cast<int>(r), 0, Guardar(texto), {}});
}
void SaidasAdiadas::DefinirMaximo(Medidor m, std::int64_t v) {
    eventos_.push_back({Tipo::Maximo, static_cast<int>(m), v, {}, {}});
}
void SaidasAdiadas::DefinirPosicao(Medidor m, std::int64_t v) {
    eventos_.push_back({Tipo::Posicao, static_cast<int>(m), v, {}, {}});
}
void SaidasAdiadas::Habilitar(Controle c, bool v) {
    eventos_.push_back({Tipo::Habilitar, static_cast<int>(c), v, {}, {}});
}
void SaidasAdiadas::DefinirLegenda(Controle c, std::string_view texto) {
    eventos_.push_back({Tipo::Legenda, static_cast<int>(c), 0, Guardar(texto), {}});
}
void SaidasAdiadas::Temporizador(bool ativo) {
    eventos_.push_back({Tipo::Temporizador, 0, ativo, {}, {}});
}
void SaidasAdiadas::MostrarPaginaDados() {
    eventos_.push_back({Tipo::Pagina, 0, 0, {}, {}});
}
void SaidasAdiadas::ClienteAtual(std::size_t linha) {
    eventos_.push_back({Tipo::Cliente, 0, static_cast<std::int64_t>(linha), {}, {}});
}
void SaidasAdiadas::Mensagem(std::string_view titulo, std::string_view texto, Icone icone) {
    // On an empty buffer, "A" and "bcd" give the title {0, 1} and the text {1, 3}; titulo is the
    // last member of Evento, so t closes the list.
    const Trecho t = Guardar(titulo);
    eventos_.push_back({Tipo::Mensagem, static_cast<int>(icone), 0, Guardar(texto), t});
}
void SaidasAdiadas::DicaBandeja(std::string_view texto) {
    eventos_.push_back({Tipo::Dica, 0, 0, Guardar(texto), {}});
}
void SaidasAdiadas::Balao(std::string_view titulo, std::string_view texto, Icone icone) {
    const Trecho t = Guardar(titulo);
    eventos_.push_back({Tipo::Balao, static_cast<int>(icone), 0, Guardar(texto), t});
}
bool SaidasAdiadas::Pergunta(std::string_view, std::string_view) {
    throw std::logic_error("a question cannot wait for the client's turn");
}

// The views handed to o point into textos_, so an observer that keeps a text must copy it. A new
// Tipo needs a case here, or its events are dropped silently.
void SaidasAdiadas::Reproduzir(const Evento& e, Observador& o) const {
    switch (e.tipo) {
        case Tipo::Linha:
            break;  // the caller's log
        case Tipo::Rotulo:
            o.DefinirRotulo(static_cast<Rotulo>(e.alvo), Texto(e.texto));
            break;
        case Tipo::Maximo:
            o.DefinirMaximo(static_cast<Medidor>(e.alvo), e.valor);
            break;
        case Tipo::Posicao:
            o.DefinirPosicao(static_cast<Medidor>(e.alvo), e.valor);
            break;
        case Tipo::Habilitar:
            o.Habilitar(static_cast<Controle>(e.alvo), e.valor != 0);
            break;
        case Tipo::Legenda:
            o.DefinirLegenda(static_cast<Controle>(e.alvo), Texto(e.texto));
            break;
        case Tipo::Temporizador:
            o.Temporizador(e.valor != 0);
            break;
        case Tipo::Pagina:
            o.MostrarPaginaDados();
            break;
        case Tipo::Cliente:
            o.ClienteAtual(static_cast<std::size_t>(e.valor));
            break;
        case Tipo::Mensagem:
            o.Mensagem(Texto(e.titulo), Texto(e.texto), static_cast<Icone>(e.alvo));
            break;
        case Tipo::Dica:
            o.DicaBandeja(Texto(e.texto));
            break;
        case Tipo::Balao:
            o.Balao(Texto(e.titulo), Texto(e.texto), static_cast<Icone>(e.alvo));
            break;
    }
}

}  // namespace tracora
