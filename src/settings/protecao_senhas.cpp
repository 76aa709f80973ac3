#include "settings/protecao_senhas.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/texto.h"
#include "platform/cifra.h"
#include "platform/plataforma.h"

namespace tracora {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTamanhoChave = plataforma::kTamanhoChaveAes;
constexpr std::size_t kTamanhoNonce = plataforma::kTamanhoNonceGcm;
constexpr std::size_t kTamanhoTag = plataforma::kTamanhoTagGcm;

// The key bytes, wiped when they go out of scope.
struct Chave {
    std::array<unsigned char, kTamanhoChave> bytes{};
    Chave() = default;
    Chave(const Chave&) = delete;
    Chave& operator=(const Chave&) = delete;
    ~Chave() { plataforma::ApagarSegredo(bytes); }
};

std::string Exibir(const fs::path& caminho) {
    return TextoCaminho(caminho);
}

// A text ending with the file and, when there is one, the system's error.
std::string Motivo(std::string_view oque, const fs::path& caminho, std::error_code erro = {}) {
    std::string texto(oque);
    texto += " (" + Exibir(caminho);
    if (erro) texto += ": " + erro.message();
    texto += ")";
    return texto;
}

enum class EstadoChave { Lida, Ausente, Falha };

struct LeituraChave {
    EstadoChave estado;
    std::string motivo;
};

// Reads the key file. A file that is not the user's own, or that others may read or change, is
// refused, for reading as for protecting: another user could have read it, or put a key of their
// own in its place, so that what is saved next goes out under a key they know.
LeituraChave LerChave(const fs::path& caminho, Chave& chave) {
    using plataforma::EstadoPrivado;
    const plataforma::LeituraPrivada leitura = plataforma::LerArquivoPrivado(caminho, chave.bytes);
    switch (leitura.estado) {
        case EstadoPrivado::Lido:
            return {EstadoChave::Lida, {}};
        case EstadoPrivado::Ausente:
            return {EstadoChave::Ausente,
                    Motivo("a chave de proteção das senhas não existe"_cp, caminho)};
        case EstadoPrivado::Danificado:
            return {EstadoChave::Falha,
                    Motivo("a chave de proteção das senhas está danificada"_cp, caminho)};
        case EstadoPrivado::Exposto:
            return {
                EstadoChave::Falha,
                Motivo("a chave de proteção das senhas pode ser acessada por outros usuários"_cp,
                       caminho)};
        case EstadoPrivado::Falhou:
            break;
    }
    return {EstadoChave::Falha, Motivo("não foi possível ler a chave de proteção das senhas"_cp,
                                       caminho, leitura.erro)};
}

// Writes a new random key where the platform keeps the user's secrets; when two savers race, both
// end up with the one that won.
void CriarChave(const fs::path& caminho) {
    Chave chave;
    if (!plataforma::BytesAleatorios(chave.bytes))
        throw std::runtime_error(
            Motivo("não foi possível gerar a chave de proteção das senhas"_cp, caminho));
    try {
        plataforma::CriarArquivoPrivado(caminho, chave.bytes);
    } catch (const std::system_error& erro) {
        throw std::runtime_error(Motivo("não foi possível criar a chave de proteção das senhas"_cp,
                                        caminho, erro.code()));
    }
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string CodificarBase64(const std::vector<unsigned char>& dados) {
    std::string saida;
    saida.reserve((dados.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < dados.size(); i += 3) {
        const std::size_t resto = dados.size() - i;
        std::uint32_t bloco = std::uint32_t{dados[i]} << 16;
        if (resto > 1) bloco |= std::uint32_t{dados[i + 1]} << 8;
        if (resto > 2) bloco |= dados[i + 2];
        saida += kBase64[(bloco >> 18) & 63];
        saida += kBase64[(bloco >> 12) & 63];
        saida += resto > 1 ? kBase64[(bloco >> 6) & 63] : '=';
        saida += resto > 2 ? kBase64[bloco & 63] : '=';
    }
    return saida;
}

int ValorBase64(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict: whole groups of four, padding only at the end; anything else is a damaged value.
std::optional<std::vector<unsigned char>> DecodificarBase64(std::string_view texto) {
    if (texto.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> saida;
    saida.reserve(texto.size() / 4 * 3);
    for (std::size_t i = 0; i < texto.size(); i += 4) {
        const bool ultimo = i + 4 == texto.size();
        int preenchimento = 0;
        std::uint32_t bloco = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = texto[i + k];
            int v = 0;
            if (c == '=' && ultimo && k >= 2) {
                ++preenchimento;
            } else {
                if (preenchimento > 0) return std::nullopt;  // data after padding
                v = ValorBase64(c);
                if (v < 0) return std::nullopt;
            }
            bloco = (bloco << 6) | static_cast<std::uint32_t>(v);
        }
        saida.push_back(static_cast<unsigned char>(bloco >> 16));
        if (preenchimento < 2) saida.push_back(static_cast<unsigned char>(bloco >> 8));
        if (preenchimento < 1) saida.push_back(static_cast<unsigned char>(bloco));
    }
    return saida;
}

std::span<const unsigned char> Bytes(std::string_view texto) {
    return {reinterpret_cast<const unsigned char*>(texto.data()), texto.size()};
}

// `dono` (the key's section and name) is bound to the value as associated data: a protected
// value copied under another key does not decrypt there.
std::string Cifrar(const Chave& chave, std::string_view senha, std::string_view dono) {
    std::vector<unsigned char> saida(kTamanhoNonce + senha.size() + kTamanhoTag);
    const std::span<unsigned char> tudo(saida);
    const auto nonce = tudo.first<kTamanhoNonce>();
    const auto cifra = tudo.subspan(kTamanhoNonce, senha.size());
    const auto tag = tudo.last<kTamanhoTag>();
    if (!plataforma::BytesAleatorios(nonce))
        throw std::runtime_error(
            std::string("não foi possível gerar números aleatórios para proteger a senha"_cp));
    if (!plataforma::CifrarAesGcm(chave.bytes, nonce, Bytes(dono), Bytes(senha), cifra, tag))
        throw std::runtime_error(std::string("não foi possível proteger a senha"_cp));
    return std::string(kPrefixoSenhaProtegida) + CodificarBase64(saida);
}

// The clear password, or nothing when the tag does not match (damaged value or another key).
std::optional<std::string> Decifrar(const Chave& chave, const std::vector<unsigned char>& dados,
                                    std::string_view dono) {
    const std::span<const unsigned char> tudo(dados);
    const std::size_t tamanho = dados.size() - kTamanhoNonce - kTamanhoTag;
    std::string senha(tamanho, '\0');
    const std::span<unsigned char> clara(reinterpret_cast<unsigned char*>(senha.data()), tamanho);
    if (!plataforma::DecifrarAesGcm(chave.bytes, tudo.first<kTamanhoNonce>(), Bytes(dono),
                                    tudo.subspan(kTamanhoNonce, tamanho), tudo.last<kTamanhoTag>(),
                                    clara))
        return std::nullopt;
    return senha;
}

}  // namespace

ProtecaoSenhas::ProtecaoSenhas(fs::path arquivoChave) : arquivoChave_(std::move(arquivoChave)) {}

fs::path ProtecaoSenhas::ArquivoChavePadrao() {
    return plataforma::PastaConfiguracoesUsuario() / "tracora" / "chave";
}

bool ProtecaoSenhas::Protegida(std::string_view valor) {
    return valor.starts_with(kPrefixoSenhaProtegida) || valor.starts_with(kPrefixoSenhaSemDono);
}

std::string ProtecaoSenhas::Proteger(std::string_view senha, std::string_view dono) const {
    if (senha.empty()) return {};
    Chave chave;
    LeituraChave leitura = LerChave(arquivoChave_, chave);
    if (leitura.estado == EstadoChave::Ausente) {
        CriarChave(arquivoChave_);
        leitura = LerChave(arquivoChave_, chave);
    }
    if (leitura.estado != EstadoChave::Lida) throw std::runtime_error(leitura.motivo);
    return Cifrar(chave, senha, dono);
}

SenhaLida ProtecaoSenhas::Ler(std::string_view valor, std::string_view dono) const {
    if (!Protegida(valor)) return {std::string(valor), {}};
    // A value of the first protected form was bound to no key name.
    const bool semDono = valor.starts_with(kPrefixoSenhaSemDono);
    if (semDono) dono = {};
    const auto dados = DecodificarBase64(valor.substr(kPrefixoSenhaProtegida.size()));
    if (!dados || dados->size() < kTamanhoNonce + kTamanhoTag)
        return {std::nullopt, std::string("o valor gravado está danificado"_cp)};
    Chave chave;
    const LeituraChave leitura = LerChave(arquivoChave_, chave);
    if (leitura.estado != EstadoChave::Lida) return {std::nullopt, leitura.motivo};
    auto senha = Decifrar(chave, *dados, dono);
    if (!senha)
        return {std::nullopt,
                std::string("o valor gravado está danificado, foi protegido com outra chave ou "
                            "pertence a outro campo"_cp)};
    return {std::move(senha), {}};
}

}  // namespace tracora
