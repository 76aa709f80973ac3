#include "mail/pacote_suporte.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "common/texto.h"
#include "log/arquivo_log.h"
#include "mail/envio_notificacoes.h"
#include "mail/envio_smtp.h"

namespace tracora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAssuntoSuporte = "Tracora - Arquivos para análise"_cp;
constexpr std::string_view kTituloErro = "Tracora";  // the box of errors no step handles

std::string Mascara(std::string_view senha) {
    return senha.empty() ? std::string() : std::string(8, '*');
}

std::string SimNao(bool valor) {
    return std::string(valor ? std::string_view("Sim") : "Não"_cp);
}

}  // namespace

std::string ResumoConfiguracoes(const Configuracoes& cfg) {
    const std::string mensagem = cfg.TextoMensagem();
    const int minutos = cfg.MinutosIntervalo();
    const std::string linhas[] = {
        "Dados:",
        "",
        "[ Painel de Controle ]",
        std::string("Usuário: "_cp) + cfg.usuario,
        "Senha: " + Mascara(cfg.senha),
        "[ Painel do FTP ]",
        "Servidor: " + cfg.servidorFtp,
        "Porta: " + cfg.portaFtp,
        "Passivo: " + SimNao(cfg.passivo),
        "Enviar ao iniciar: " + SimNao(cfg.enviarInicio),
        std::string("Usuário: "_cp) + cfg.usuarioFtp,
        "Senha: " + Mascara(cfg.senhaFtp),
        "[ Aduvix ]",
        "Caminho: " + cfg.aduvix,
        "[ Outros ]",
        "Intervalo: " +
            (minutos > 0 ? std::to_string(minutos) : std::string()),  // no entry selected: nothing
        "[ E-mail ]",
        "Nome: " + cfg.nomeEmail,
        std::string("Endereço: "_cp) + cfg.contaEmail,
        std::string("Usuário: "_cp) + cfg.usuarioEmail,
        "Senha: " + Mascara(cfg.senhaEmail),
        "SMTP: " + cfg.smtp,
        "Porta: " + cfg.portaSmtp,
        "Assunto: " + cfg.assunto,
        "Mensagem: " + mensagem,
    };
    static_assert(std::size(linhas) == 25);
    std::string resumo;
    for (const std::string& linha : linhas) resumo += linha + "\r";
    return resumo;
}

MensagemEmail MensagemSuporte(const Configuracoes& cfg, const fs::path& arquivo,
                              const Momento& agora) {
    MensagemEmail m;
    m.remetente = Aparar(cfg.contaEmail);
    m.nomeRemetente = Aparar(cfg.nomeEmail);
    m.destinatarios = {embutido::kEmailSuporte};
    m.assunto = kAssuntoSuporte;
    m.corpo = ResumoConfiguracoes(cfg);
    m.data = agora;
    m.anexo = AnexoEmail{arquivo, {}};
    return m;
}

std::vector<fs::path> ArquivosSuporte(const fs::path& pastaTrabalho) {
    std::vector<fs::path> arquivos;
    auto incluir = [&](const fs::path& caminho) {
        std::error_code ec;
        if (fs::is_regular_file(caminho, ec)) arquivos.push_back(caminho);
    };
    for (const std::string_view tabela : TabelasAduvix)
        for (const std::string_view extensao : {".DBF", ".DBT"})
            incluir(pastaTrabalho / (std::string(tabela) + std::string(extensao)));
    // The current log and the one before it: a rotation just made may have moved the lines that
    // explain a problem into transfer.1.log.
    incluir(pastaTrabalho / kNomeLog);
    incluir(CaminhoLogAnterior(pastaTrabalho, 1));
    return arquivos;
}

std::string TextoSemArquivador() {
    return std::string(
               "É necessário ter instalado em seu computador o programa WINRAR.\rPara instalá-lo, faça o download no site "_cp) +
           embutido::kSiteArquivador;
}

std::string_view NomeArquivoSuporte(TipoArquivador tipo) {
    return tipo == TipoArquivador::Rar ? kArquivosSuporte[0] : kArquivosSuporte[1];
}

fs::path PacoteSuporte::Arquivo(TipoArquivador tipo) const {
    return p_.copias.PastaTrabalho() / NomeArquivoSuporte(tipo);
}

bool PacoteSuporte::CompactarArquivos(const Arquivador& arquivador, std::stop_token parada) {
    p_.copias.LimparArquivosTemporarios();
    // The archive is made in the working folder: one that cannot be made is an error to show.
    fs::create_directories(p_.copias.PastaTrabalho());
    p_.copias.CopiarTabelas();
    p_.copias.FecharTabelas();  // only the files are packed: the tables read with them go
    const std::vector<fs::path> arquivos = ArquivosSuporte(p_.copias.PastaTrabalho());
    // Given no file names, an archiver packs its whole current folder: then there is nothing to
    // send, and no archive is the answer.
    if (!arquivos.empty())
        ExecutarEAguardar(arquivador.programa,
                          ArgumentosCompactar(arquivador, Arquivo(arquivador.tipo), arquivos),
                          parada);
    return true;
}

void PacoteSuporte::Registrar(std::string_view linha) {
    // The e-mail's outcome is already decided; a log that cannot be written is told, not thrown.
    try {
        EscreverLinhaAvulsa(p_.copias.PastaTrabalho(), p_.relogio.Agora(), p_.identidade, linha);
    } catch (const std::exception& e) {
        p_.observador.Mensagem(kTituloErro, TextoErro(e), Icone::Erro);
    }
}

bool PacoteSuporte::EnviarEmailSuporte(TipoArquivador tipo) {
    Observador& o = p_.observador;
    if (!p_.conexao.Conectado()) {
        Registrar(linhas_log::SemInternetSuporte(embutido::kEmailSuporte));
        return false;
    }
    const Configuracoes cfg = p_.ajustes.Ler();
    const fs::path arquivo = Arquivo(tipo);
    std::error_code ec;
    std::uintmax_t bytes = fs::file_size(arquivo, ec);
    if (ec) bytes = 0;  // a missing archive fails below, as the attachment that cannot be opened
    const auto tamanho = static_cast<std::int64_t>(bytes);
    // The gauge allows a third more than the archive, for its base64 form; it holds at full for
    // the rest of the message rather than run past its end.
    const std::int64_t maximo = tamanho + tamanho / 3;
    bool comecou = false;
    const ProgressoEnvio progresso = [&](std::uint64_t enviados, std::uint64_t) {
        if (!comecou) {
            comecou = true;
            o.DefinirMaximo(Medidor::Transferencia, maximo);
            o.DefinirPosicao(Medidor::Transferencia, 0);
        }
        o.DefinirPosicao(Medidor::Transferencia,
                         std::min(static_cast<std::int64_t>(enviados), maximo));
    };
    const Esperado<> enviada = EnviarMensagem(
        ContaNotificacao(cfg), MensagemSuporte(cfg, arquivo, p_.relogio.Agora()), progresso);
    if (comecou) o.DefinirPosicao(Medidor::Transferencia, 0);
    if (!enviada) {
        Registrar(linhas_log::FalhaEmailSuporte(embutido::kEmailSuporte, enviada.Motivo()));
        return false;
    }
    return true;
}

}  // namespace tracora
