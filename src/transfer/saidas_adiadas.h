// SaidasAdiadas: what a client's selection told the transfer log and the window while it ran on
// a worker thread, kept in order and replayed on the calling thread when the client's turn
// comes, so that the log and the window see exactly what a run on one thread shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/observador.h"

namespace tracora {

class SaidasAdiadas final : public Observador {
  public:
    // A line for the transfer log.
    void Linha(std::string_view linha);

    void DefinirRotulo(Rotulo r, std::string_view texto) override;
    void DefinirMaximo(Medidor m, std::int64_t v) override;
    void DefinirPosicao(Medidor m, std::int64_t v) override;
    void Habilitar(Controle c, bool v) override;
    void DefinirLegenda(Controle c, std::string_view texto) override;
    void Temporizador(bool ativo) override;
    void MostrarPaginaDados() override;
    void ClienteAtual(std::size_t linha) override;
    void Mensagem(std::string_view titulo, std::string_view texto, Icone icone) override;
    void DicaBandeja(std::string_view texto) override;
    void Balao(std::string_view titulo, std::string_view texto, Icone icone) override;
    // A question needs its answer at once and cannot wait for the client's turn: std::logic_error.
    bool Pergunta(std::string_view titulo, std::string_view texto) override;

    // Replays everything in the order it came: the lines through `log` (none when it is null),
    // the rest to `observador`.
    template <class Log>
    void Reproduzir(Observador& observador, Log&& log) const {
        for (const Evento& e : eventos_) {
            if (e.tipo == Tipo::Linha)
                log(Texto(e.texto));
            else
                Reproduzir(e, observador);
        }
    }
    bool Vazias() const { return eventos_.empty(); }

  private:
    enum class Tipo : std::uint8_t {
        Linha,
        Rotulo,
        Maximo,
        Posicao,
        Habilitar,
        Legenda,
        Temporizador,
        Pagina,
        Cliente,
        Mensagem,
        Dica,
        Balao
    };
    struct Trecho {
        std::uint32_t inicio = 0, tamanho = 0;  // in textos_
    };
    struct Evento {
        Tipo tipo;
        int alvo = 0;  // the label, gauge, control or icon
        std::int64_t valor = 0;
        Trecho texto, titulo;
    };
    Trecho Guardar(std::string_view texto);
    std::string_view Texto(Trecho t) const {
        return std::string_view(textos_).substr(t.inicio, t.tamanho);
    }
    void Reproduzir(const Evento& e, Observador& observador) const;

    std::vector<Evento> eventos_;
    std::string textos_;
};

}  // namespace tracora
