// The protected form of the passwords kept in Tracora.ini.
//
// A password is encrypted with AES-256-GCM under a random 256-bit key that belongs to the user and
// lives in a file only that user can read, in the user's configuration folder (where an installed
// program keeps Tracora.ini too). Whoever copies Tracora.ini alone gets no password. The stored
// text is
//     tracora:v2:<base64 of nonce(12) | ciphertext | tag(16)>
// with the key's section and name ("FTP/SenhaFTP") as associated data, so that a value copied
// under another key does not decrypt there. "tracora:v1:" values, bound to no name, are still
// read; any value without either prefix is the clear password of a file written by an older
// version.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tracora {

inline constexpr std::string_view kPrefixoSenhaProtegida = "tracora:v2:";
inline constexpr std::string_view kPrefixoSenhaSemDono = "tracora:v1:";
static_assert(kPrefixoSenhaProtegida.size() == kPrefixoSenhaSemDono.size());

// What reading a stored password gives: the password, or why it could not be had.
struct SenhaLida {
    std::optional<std::string> senha;
    std::string motivo;  // Windows-1252; empty when `senha` holds a value
};

class ProtecaoSenhas {
  public:
    // `arquivoChave` is the user's key file; nothing is read or created here.
    explicit ProtecaoSenhas(std::filesystem::path arquivoChave);

    // ${XDG_CONFIG_HOME:-$HOME/.config}/tracora/chave. Throws std::runtime_error when the user has
    // no home folder.
    static std::filesystem::path ArquivoChavePadrao();

    const std::filesystem::path& ArquivoChave() const { return arquivoChave_; }

    // True for a value in the protected form (whether or not it can be decrypted).
    static bool Protegida(std::string_view valor);

    // The protected form of a password. An empty password stays empty: there is nothing to hide,
    // and no key is needed for it. The key file (and its folder) is created on first use.
    // Throws std::runtime_error with a Windows-1252 reason when the key cannot be had.
    // `dono` names the key the value is stored under ("FTP/SenhaFTP").
    std::string Proteger(std::string_view senha, std::string_view dono = {}) const;

    // The password a stored value stands for: a value in the clear is the password itself; a
    // protected value is decrypted. Never creates the key, and never uses one that is not the
    // user's own or that others may read or change: the value then reads as nothing, with the
    // same reason saving gives.
    SenhaLida Ler(std::string_view valor, std::string_view dono = {}) const;

  private:
    std::filesystem::path arquivoChave_;
};

}  // namespace tracora
