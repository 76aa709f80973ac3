// The client list a sample Aduvix folder comes with (clientes.json of scripts/gerar_aduvix.py):
// an array of flat objects whose values are strings or null. Header-only, so that the benchmarks
// read the same list without linking the tests' support library.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/linha_cliente.h"
#include "common/texto.h"

namespace tracora::teste {

namespace json_clientes {

// A single-pass reader over one string, with a method for each level of the grammar. p_ is the
// next unread byte, and each method leaves it just past what it consumed, except Olhar, which
// skips blanks but leaves the character it returns. A failed check goes to Falhar, which reports
// p_.
class Leitor {
  public:
    explicit Leitor(std::string texto) : t_(std::move(texto)) {}

    // Stops just past the closing bracket; text after it is not looked at.
    std::vector<LinhaCliente> Lista() {
        std::vector<LinhaCliente> clientes;
        Esperar('[');
        // The empty array is handled apart because the loop below expects at least one object. For
        // the same reason a comma before the closing bracket fails: Objeto then finds no brace.
        if (Olhar() == ']') return ++p_, clientes;
        do clientes.push_back(Objeto());
        while (Separador(']'));
        return clientes;
    }

  private:
    LinhaCliente Objeto() {
        LinhaCliente c;
        Esperar('{');
        if (Olhar() == '}') return ++p_, c;
        do {
            const std::string chave = *Valor();
            Esperar(':');
            std::optional<std::string> valor = Valor();
            if (valor)
                valor = ParaWindows1252(*valor);  // the control panel's texts are Windows-1252
            // Other keys are read and dropped, so the generator may write more fields than these.
            // When a key is repeated, its last value stays.
            if (chave == "nome")
                c.nome = valor;
            else if (chave == "arquivo")
                c.arquivo = valor;
            else if (chave == "consignatario")
                c.consignatario = valor;
            else if (chave == "email")
                c.email = valor;
        } while (Separador('}'));
        return c;
    }

    // A string (UTF-8) or null.
    std::optional<std::string> Valor() {
        if (Olhar() == 'n') {
            // Near the end of the text compare sees fewer than four characters and reports a
            // difference, so a cut-off "nul" fails here.
            if (t_.compare(p_, 4, "null") != 0) Falhar();
            p_ += 4;
            return std::nullopt;
        }
        Esperar('"');
        std::string s;
        // Bytes are taken directly, not through Olhar, so blanks inside the string are kept. At
        // the end of the text the loop stops too, and Esperar below then throws for the missing
        // quote.
        while (p_ < t_.size() && t_[p_] != '"') {
            char c = t_[p_++];
            if (c == '\\') {
                if (p_ >= t_.size()) Falhar();
                // An escaped quote, backslash or slash stands for itself, so it needs no branch
                // and is appended below.
                c = t_[p_++];
                if (c == 'n')
                    c = '\n';
                else if (c == 't')
                    c = '\t';
                else if (c == 'r')
                    c = '\r';
                else if (c == 'u') {
                    if (p_ + 4 > t_.size()) Falhar();
                    // The four hex digits become one, two or three bytes of UTF-8, by range. For
                    // example 00e7 is 0xE7, below 0x800, and gives 0xC3 0xA7.
                    const unsigned long cp = std::stoul(t_.substr(p_, 4), nullptr, 16);
                    p_ += 4;
                    if (cp < 0x80)
                        s += static_cast<char>(cp);
                    else if (cp < 0x800)
                        s += static_cast<char>(0xC0 | cp >> 6),
                            s += static_cast<char>(0x80 | (cp & 0x3F));
                    else
                        s += static_cast<char>(0xE0 | cp >> 12),
                            s += static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                            s += static_cast<char>(0x80 | (cp & 0x3F));
                    // The bytes are already appended; without this the letter u, still in c, would
                    // follow them.
                    continue;
                }
            }
            s += c;
        }
        Esperar('"');
        return s;
    }

    char Olhar() {
        while (p_ < t_.size() &&
               (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t'))
            ++p_;
        if (p_ >= t_.size()) Falhar();
        return t_[p_];
    }
    void Esperar(char c) {
        if (Olhar() != c) Falhar();
        ++p_;
    }
    // true after ",", false after `fim`.
    bool Separador(char fim) {
        const char c = Olhar();
        ++p_;
        if (c == ',') return true;
        if (c != fim) Falhar();
        return false;
    }
    [[noreturn]] void Falhar() const {
        throw std::runtime_error("clientes.json: unexpected text at byte " + std::to_string(p_));
    }

    std::string t_;
    std::size_t p_ = 0;
};

}  // namespace json_clientes

// Loads the whole file in binary mode, so the byte named in a parse error is the offset in the
// file.
inline std::vector<LinhaCliente> LerClientes(const std::filesystem::path& json) {
    std::ifstream entrada(json, std::ios::binary);
    if (!entrada) throw std::runtime_error("cannot read " + json.string());
    return json_clientes::Leitor(std::string(std::istreambuf_iterator<char>(entrada), {})).Lista();
}

}  // namespace tracora::teste
