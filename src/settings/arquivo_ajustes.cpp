#include "settings/arquivo_ajustes.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/texto.h"
#include "platform/arquivos.h"

// SimpleIni handles bytes as they are (no UTF-8 conversion: the file is Windows-1252), and this is
// the one file that holds its implementation.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace tracora {

namespace fs = std::filesystem;

namespace {

enum class Tipo { Texto, Senha, SimNao, Intervalo, Mensagem, Numero };

// One key of the file and the setting it holds. The defaults are those of Configuracoes.
struct Chave {
    const char* secao;
    const char* nome;
    Tipo tipo;
    std::string Configuracoes::*texto = nullptr;  // Texto, Senha
    bool Configuracoes::*marca = nullptr;         // SimNao
    std::size_t linha = 0;                        // Mensagem: line of the message box
    const char* dono = nullptr;                   // Senha: whose password, for the user
    int Configuracoes::*numero = nullptr;         // Numero: a whole number from minimo to maximo
    int minimo = 0, maximo = 0;
};

using C = Configuracoes;

// In the order of saving: a new file lists its keys in this order.
constexpr Chave kChaves[] = {
    {"CONFIGURACOES", "Aduvix", Tipo::Texto, &C::aduvix},
    {"CONFIGURACOES", "Intervalo", Tipo::Intervalo},
    {"PAINELCONTROLE", "Usuario", Tipo::Texto, &C::usuario},
    {"PAINELCONTROLE", "Senha", Tipo::Senha, &C::senha, nullptr, 0, "do Painel de Controle"},
    {"FTP", "ServidorFTP", Tipo::Texto, &C::servidorFtp},
    {"FTP", "UsuarioFTP", Tipo::Texto, &C::usuarioFtp},
    {"FTP", "SenhaFTP", Tipo::Senha, &C::senhaFtp, nullptr, 0, "do FTP"},
    {"FTP", "PortaFTP", Tipo::Texto, &C::portaFtp},
    {"FTP", "EnviarInicio", Tipo::SimNao, nullptr, &C::enviarInicio},
    {"FTP", "Passivo", Tipo::SimNao, nullptr, &C::passivo},
    {"FTP", "ConexaoTLS", Tipo::SimNao, nullptr, &C::ftpTls},
    {"FTP", "NomeTemporario", Tipo::SimNao, nullptr, &C::ftpNomeTemporario},
    {"EMAIL", "NomeEmail", Tipo::Texto, &C::nomeEmail},
    {"EMAIL", "ContaEmail", Tipo::Texto, &C::contaEmail},
    {"EMAIL", "UsuarioEmail", Tipo::Texto, &C::usuarioEmail},
    {"EMAIL", "SenhaEmail", Tipo::Senha, &C::senhaEmail, nullptr, 0, "da conta de e-mail"},
    {"EMAIL", "SMTP", Tipo::Texto, &C::smtp},
    {"EMAIL", "PortaSMTP", Tipo::Texto, &C::portaSmtp},
    {"EMAIL", "ConexaoSSL", Tipo::SimNao, nullptr, &C::conexaoSsl},
    {"EMAIL", "ConexaoTLS", Tipo::SimNao, nullptr, &C::conexaoTls},
    {"EMAIL", "Assunto", Tipo::Texto, &C::assunto},
    {"EMAIL", "Mensagem0", Tipo::Mensagem, nullptr, nullptr, 0},
    {"EMAIL", "Mensagem1", Tipo::Mensagem, nullptr, nullptr, 1},
    {"EMAIL", "Mensagem2", Tipo::Mensagem, nullptr, nullptr, 2},
    {"EMAIL", "Mensagem3", Tipo::Mensagem, nullptr, nullptr, 3},
    {"EMAIL", "Mensagem4", Tipo::Mensagem, nullptr, nullptr, 4},
    {"EMAIL", "Mensagem5", Tipo::Mensagem, nullptr, nullptr, 5},
    {"EMAIL", "Mensagem6", Tipo::Mensagem, nullptr, nullptr, 6},
    {"EMAIL", "Mensagem7", Tipo::Mensagem, nullptr, nullptr, 7},
    {"EMAIL", "Mensagem8", Tipo::Mensagem, nullptr, nullptr, 8},
    {"LOG", "TamanhoMaximoMB", Tipo::Numero, nullptr, nullptr, 0, nullptr, &C::logTamanhoMaximoMb,
     0, 100000},
    {"TRANSFERENCIA", "TempoLimiteMinutos", Tipo::Numero, nullptr, nullptr, 0, nullptr,
     &C::cicloTempoLimiteMin, 0, 1440},
    {"ALERTA", "FalhasSeguidas", Tipo::Numero, nullptr, nullptr, 0, nullptr,
     &C::alertaFalhasSeguidas, 0, 1000},
};
static_assert(kLinhasMensagem == 9, "one Mensagem key per line of the message box");

constexpr std::string_view kSim = "Sim";
constexpr std::string_view kNao = "Não"_cp;

std::string Exibir(const fs::path& caminho) {
    return TextoCaminho(caminho);
}

std::string TextoErro(const std::error_code& erro) {
    return erro.message();
}

struct Conteudo {
    bool existe = false;
    std::string bytes;
    std::error_code erro;  // of a file that exists but cannot be read
};

Conteudo LerConteudo(const fs::path& caminho) {
    Conteudo c;
    std::error_code erro;
    const plataforma::Arquivo arquivo = plataforma::Abrir(caminho, plataforma::Modo::Leitura, erro);
    if (!arquivo.Aberto()) {
        c.existe =
            erro != std::errc::no_such_file_or_directory && erro != std::errc::not_a_directory;
        if (c.existe) c.erro = erro;
        return c;
    }
    c.existe = true;
    char buffer[8192];
    for (;;) {
        const std::size_t n = plataforma::Ler(arquivo, buffer, sizeof buffer, erro);
        if (erro) {
            c.erro = erro;
            c.bytes.clear();
            break;
        }
        if (n == 0) break;
        c.bytes.append(buffer, n);
    }
    return c;
}

// Multi-key so that of a key written twice the first counts, as the Windows INI routines read it;
// quotes are handled here, below, so that the keys this program does not own come back unchanged.
struct Ini {
    CSimpleIniA dados{false, true, false};
    Ini() {
        dados.SetSpaces(false);
        dados.SetQuotes(false);
    }
};

void Interpretar(Ini& ini, const std::string& bytes) {
    if (ini.dados.LoadData(bytes.data(), bytes.size()) < 0)
        throw std::runtime_error(std::string("memória insuficiente para ler o arquivo"_cp));
}

// The INI syntax trims blanks around a value; a value that must keep them is written enclosed in
// double quotes, and a value enclosed in double quotes is read without them (as the Windows INI
// routines read it).
bool PrecisaAspas(std::string_view valor) {
    if (valor.empty()) return false;
    const auto branco = [](char c) { return c == ' ' || c == '\t'; };
    if (branco(valor.front()) || branco(valor.back())) return true;
    return valor.size() >= 2 && valor.front() == '"' && valor.back() == '"';
}

std::string ComAspas(std::string_view valor) {
    if (!PrecisaAspas(valor)) return std::string(valor);
    std::string saida;
    saida.reserve(valor.size() + 2);
    saida.append("\"").append(valor).append("\"");
    return saida;
}

std::string_view SemAspas(std::string_view valor) {
    if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"')
        return valor.substr(1, valor.size() - 2);
    return valor;
}

std::optional<std::string> Valor(const Ini& ini, const char* secao, const char* nome) {
    const char* valor = ini.dados.GetValue(secao, nome, nullptr);
    if (!valor) return std::nullopt;
    return std::string(SemAspas(valor));
}

// The stored position of the interval list. Not a whole number, or no entry of the list: the
// first entry, so that the countdown always has an interval to run.
int LerIntervalo(std::string_view texto) {
    if (texto.starts_with('+')) texto.remove_prefix(1);
    int posicao = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), posicao);
    if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size()) return 0;
    return posicao >= 0 && posicao < kTotalIntervalos ? posicao : 0;
}

// A whole number within the key's bounds; anything else keeps the default.
std::optional<int> LerNumero(std::string_view texto, const Chave& chave) {
    texto = Aparar(texto);
    int valor = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size()) return {};
    if (valor < chave.minimo || valor > chave.maximo) return {};
    return valor;
}

std::string AvisoSenha(const Chave& chave, std::string_view motivo) {
    std::string aviso("A senha "_cp);
    aviso += chave.dono;
    aviso += " gravada em Tracora.ini não pôde ser lida: "_cp;
    aviso += motivo;
    aviso += ". Digite a senha novamente e clique em Gravar."_cp;
    return aviso;
}

// What a protected password is bound to: its section and key, as "FTP/SenhaFTP".
std::string Dono(const Chave& chave) {
    return std::string(chave.secao) + "/" + std::string(chave.nome);
}

std::string ValorParaGravar(const Chave& chave, const Configuracoes& valores,
                            const ProtecaoSenhas& protecao) {
    switch (chave.tipo) {
        case Tipo::Texto:
            return ComAspas(valores.*chave.texto);
        case Tipo::Senha:
            return protecao.Proteger(valores.*chave.texto, Dono(chave));
        case Tipo::SimNao:
            return std::string(valores.*chave.marca ? kSim : kNao);
        case Tipo::Intervalo:
            return std::to_string(valores.intervalo);
        case Tipo::Mensagem:
            return chave.linha < valores.mensagem.size() ? ComAspas(valores.mensagem[chave.linha])
                                                         : std::string();
        case Tipo::Numero:
            return std::to_string(valores.*chave.numero);
    }
    return {};
}

// A line break would end the value and start a line of its own; a NUL would cut the file short.
// Passwords are stored encrypted and may hold any byte.
void ConferirValores(const Configuracoes& valores) {
    for (const Chave& chave : kChaves) {
        std::string_view texto;
        if (chave.tipo == Tipo::Texto)
            texto = valores.*chave.texto;
        else if (chave.tipo == Tipo::Mensagem && chave.linha < valores.mensagem.size())
            texto = valores.mensagem[chave.linha];
        if (texto.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            throw std::runtime_error(
                std::string("o valor de ") + chave.nome + " (" + chave.secao +
                std::string(") tem uma quebra de linha ou um caractere nulo"_cp));
    }
}

// The INI writer ends lines with LF and leaves two blank lines between sections; the file gets
// CR LF and at most one blank line in a row. No CR can come from the writer: the reader takes every
// CR for a line end.
std::string ParaArquivo(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size() + texto.size() / 16);
    int quebras = 0;
    for (const char c : texto) {
        if (c == '\r') continue;
        if (c != '\n') {
            quebras = 0;
            saida += c;
        } else if (++quebras <= 2) {
            saida += "\r\n";
        }
    }
    return saida;
}

[[noreturn]] void FalhaSistema(const std::error_code& erro) {
    throw std::runtime_error(TextoErro(erro));
}

// The file is either the old one or the new one, never half of it; a failure keeps its reason.
void SubstituirConfiguracoes(const fs::path& caminho, std::string_view bytes) {
    try {
        plataforma::SubstituirArquivo(caminho, bytes);
    } catch (const std::system_error& erro) {
        FalhaSistema(erro.code());
    }
}

}  // namespace

ConfiguracoesCarregadas CarregarConfiguracoes(const fs::path& pastaPrograma,
                                              const ProtecaoSenhas& protecao) {
    ConfiguracoesCarregadas carregadas;
    Configuracoes& valores = carregadas.valores;
    valores.mensagem.resize(kLinhasMensagem + 1);  // nine lines, each ending with a break

    const fs::path caminho = pastaPrograma / kNomeArquivoConfiguracoes;
    const Conteudo conteudo = LerConteudo(caminho);
    if (!conteudo.existe) return carregadas;
    Ini ini;
    try {
        if (conteudo.erro) FalhaSistema(conteudo.erro);
        Interpretar(ini, conteudo.bytes);
    } catch (const std::exception& e) {
        carregadas.avisos.push_back(std::string("Não foi possível ler as configurações em "_cp) +
                                    Exibir(caminho) + " (" + e.what() +
                                    std::string("); foram usados os valores padrão."_cp));
        return carregadas;
    }

    for (const Chave& chave : kChaves) {
        const std::optional<std::string> valor = Valor(ini, chave.secao, chave.nome);
        if (!valor) continue;
        switch (chave.tipo) {
            case Tipo::Texto:
                valores.*chave.texto = *valor;
                break;
            case Tipo::Senha: {
                SenhaLida lida = protecao.Ler(*valor, Dono(chave));
                if (lida.senha) {
                    valores.*chave.texto = std::move(*lida.senha);
                } else {
                    valores.*chave.texto = std::string();
                    carregadas.avisos.push_back(AvisoSenha(chave, lida.motivo));
                }
                break;
            }
            case Tipo::SimNao:
                valores.*chave.marca = *valor == kSim;
                break;
            case Tipo::Intervalo:
                valores.intervalo = LerIntervalo(*valor);
                break;
            case Tipo::Mensagem:
                valores.mensagem[chave.linha] = *valor;
                break;
            case Tipo::Numero:
                if (const auto numero = LerNumero(*valor, chave)) valores.*chave.numero = *numero;
                break;
        }
    }
    return carregadas;
}

Esperado<> GravarConfiguracoes(const fs::path& pastaPrograma, const Configuracoes& valores,
                               const ProtecaoSenhas& protecao) {
    const fs::path caminho = pastaPrograma / kNomeArquivoConfiguracoes;
    try {
        ConferirValores(valores);

        // What the file holds besides these keys stays: other sections, other keys, ODBC.
        Ini ini;
        const Conteudo antigo = LerConteudo(caminho);
        if (antigo.erro) FalhaSistema(antigo.erro);
        if (antigo.existe) Interpretar(ini, antigo.bytes);

        for (const Chave& chave : kChaves) {
            const std::string valor = ValorParaGravar(chave, valores, protecao);
            if (ini.dados.SetValue(chave.secao, chave.nome, valor.c_str(), nullptr, true) < 0)
                throw std::runtime_error(std::string("memória insuficiente"_cp));
        }
        std::string texto;
        if (ini.dados.Save(texto) < 0)
            throw std::runtime_error(std::string("memória insuficiente"_cp));
        SubstituirConfiguracoes(caminho, ParaArquivo(texto));
        return {};
    } catch (const std::exception& e) {
        return Falha{std::string("Não foi possível gravar as configurações em "_cp) +
                     Exibir(caminho) + ": " + e.what() + "."};
    } catch (...) {
        return Falha{std::string("Não foi possível gravar as configurações em "_cp) +
                     Exibir(caminho) + "."};
    }
}

std::string LerFonteDados(const fs::path& pastaPrograma) {
    const Conteudo conteudo = LerConteudo(pastaPrograma / kNomeArquivoConfiguracoes);
    if (!conteudo.existe || conteudo.erro) return kFonteDadosPadrao;
    try {
        Ini ini;
        Interpretar(ini, conteudo.bytes);
        return Valor(ini, "ODBC", "DataSource").value_or(kFonteDadosPadrao);
    } catch (const std::exception&) {
        return kFonteDadosPadrao;
    }
}

}  // namespace tracora
