/*
 * Turns each callback it receives into one line of text and keeps the lines in arrival order, so
 * that a test can compare them as plain strings. A callback names its enum value through a Nome
 * overload, builds the line and hands it to Anotar, which appends it under the mutex. Readers take
 * the same mutex and get a copy, so a test may look at the events while another thread is still
 * reporting.
 */
#include "support/recording_observer.h"

#include "common/texto.h"

namespace tracora::teste {

namespace {
// With no default case, a compiler that checks enum switches can point out an enumerator missing
// here. The "?" covers values outside the list.
const char* Nome(Rotulo r) {
    switch (r) {
        case Rotulo::Envio:
            return "Envio";
        case Rotulo::Arquivos:
            return "Arquivos";
        case Rotulo::Contador:
            return "Contador";
        case Rotulo::UltimaAtualizacao:
            return "UltimaAtualizacao";
        case Rotulo::Permanencia:
            return "Permanencia";
    }
    return "?";
}
const char* Nome(Medidor m) {
    switch (m) {
        case Medidor::Espera:
            return "Espera";
        case Medidor::Copia:
            return "Copia";
        case Medidor::Preparacao:
            return "Preparacao";
        case Medidor::Transferencia:
            return "Transferencia";
    }
    return "?";
}
const char* Nome(Controle c) {
    switch (c) {
        case Controle::Conectar:
            return "Conectar";
        case Controle::Enviar:
            return "Enviar";
        case Controle::Suporte:
            return "Suporte";
        case Controle::Sair:
            return "Sair";
        case Controle::PopEnviar:
            return "PopEnviar";
    }
    return "?";
}
// Icon names are in lower case, unlike the other Nome overloads, and expected lines in tests must
// match that.
const char* Nome(Icone i) {
    switch (i) {
        case Icone::Informacao:
            return "informacao";
        case Icone::Aviso:
            return "aviso";
        case Icone::Erro:
            return "erro";
        case Icone::Pergunta:
            return "pergunta";
    }
    return "?";
}
}  // namespace

// The callers format the line before the lock is taken, so the mutex is held only for the append.
void ObservadorGravador::Anotar(std::string linha) {
    std::lock_guard trava(mutex_);
    eventos_.push_back(std::move(linha));
}

void ObservadorGravador::DefinirRotulo(Rotulo r, std::string_view t) {
    Anotar(std::string("rotulo ") + Nome(r) + ": " + ParaUtf8(t));
}
void ObservadorGravador::DefinirMaximo(Medidor m, std::int64_t v) {
    Anotar(std::string("maximo ") + Nome(m) + ": " + std::to_string(v));
}
void ObservadorGravador::DefinirPosicao(Medidor m, std::int64_t v) {
    Anotar(std::string("posicao ") + Nome(m) + ": " + std::to_string(v));
}
// Habilitar(Controle::Enviar, false) records "habilitar Enviar: nao".
void ObservadorGravador::Habilitar(Controle c, bool v) {
    Anotar(std::string("habilitar ") + Nome(c) + ": " + (v ? "sim" : "nao"));
}
void ObservadorGravador::DefinirLegenda(Controle c, std::string_view t) {
    Anotar(std::string("legenda ") + Nome(c) + ": " + ParaUtf8(t));
}
void ObservadorGravador::Temporizador(bool ativo) {
    Anotar(std::string("temporizador: ") + (ativo ? "sim" : "nao"));
}
void ObservadorGravador::MostrarPaginaDados() {
    Anotar("pagina dados");
}
void ObservadorGravador::ClienteAtual(std::size_t linha) {
    Anotar("cliente: " + std::to_string(linha));
}
void ObservadorGravador::Mensagem(std::string_view titulo, std::string_view texto, Icone icone) {
    Anotar(std::string("mensagem ") + Nome(icone) + " [" + ParaUtf8(titulo) + "] " +
           ParaUtf8(texto));
}
// Records the question and answers at once from respostaPergunta, which is false until a test sets
// it. The test must set it before the code under test asks.
bool ObservadorGravador::Pergunta(std::string_view titulo, std::string_view texto) {
    Anotar("pergunta [" + ParaUtf8(titulo) + "] " + ParaUtf8(texto));
    return respostaPergunta;
}
void ObservadorGravador::DicaBandeja(std::string_view t) {
    Anotar("dica: " + ParaUtf8(t));
}
void ObservadorGravador::SituacaoCiclo(std::string_view ultimoSucesso, bool falhou) {
    Anotar("situacao [" + ParaUtf8(ultimoSucesso) + "] " + (falhou ? "falha" : "ok"));
}
void ObservadorGravador::Balao(std::string_view titulo, std::string_view texto, Icone icone) {
    Anotar(std::string("balao ") + Nome(icone) + " [" + ParaUtf8(titulo) + "] " + ParaUtf8(texto));
}

std::vector<std::string> ObservadorGravador::Eventos() const {
    std::lock_guard trava(mutex_);
    return eventos_;
}

// Filters the copy returned by the other overload, which has already released the mutex. Holding
// the mutex here as well would deadlock, because std::mutex is not recursive. The prefix is
// matched from the start of the line, so "habilitar Enviar" does not select "habilitar PopEnviar:
// sim".
std::vector<std::string> ObservadorGravador::Eventos(std::string_view prefixo) const {
    std::vector<std::string> filtrados;
    for (const auto& e : Eventos())
        if (e.starts_with(prefixo)) filtrados.push_back(e);
    return filtrados;
}

// Forgets the lines so far but leaves respostaPergunta as it was set.
void ObservadorGravador::Limpar() {
    std::lock_guard trava(mutex_);
    eventos_.clear();
}

}  // namespace tracora::teste
