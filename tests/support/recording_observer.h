// An observer that writes down what the core tells the user, one readable line per event.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/observador.h"

namespace tracora::teste {

class ObservadorGravador : public Observador {
  public:
    void DefinirRotulo(Rotulo r, std::string_view texto) override;
    void DefinirMaximo(Medidor m, std::int64_t v) override;
    void DefinirPosicao(Medidor m, std::int64_t v) override;
    void Habilitar(Controle c, bool v) override;
    void DefinirLegenda(Controle c, std::string_view texto) override;
    void Temporizador(bool ativo) override;
    void MostrarPaginaDados() override;
    void ClienteAtual(std::size_t linha) override;
    void Mensagem(std::string_view titulo, std::string_view texto, Icone icone) override;
    bool Pergunta(std::string_view titulo, std::string_view texto) override;
    void DicaBandeja(std::string_view texto) override;
    void SituacaoCiclo(std::string_view ultimoSucesso, bool falhou) override;
    void Balao(std::string_view titulo, std::string_view texto, Icone icone) override;

    // Events so far, as UTF-8 lines such as "rotulo Arquivos: Limpeza concluída".
    std::vector<std::string> Eventos() const;
    // Only the events whose line starts with `prefixo`.
    std::vector<std::string> Eventos(std::string_view prefixo) const;
    void Limpar();

    bool respostaPergunta = false;

  private:
    void Anotar(std::string linha);
    mutable std::mutex mutex_;
    std::vector<std::string> eventos_;
};

}  // namespace tracora::teste
