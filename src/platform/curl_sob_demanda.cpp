// libcurl loaded by the first transfer that needs it, not with the program: with it come a score
// of libraries (TLS, Kerberos, LDAP, SSH, HTTP/2...), about 9 ms of every start on a virtual
// machine, and a preview or a command that uploads nothing never needs them. Each libcurl function
// the program calls is defined here and passes the call on; libcurl's headers declare them all.
// Where the library cannot be loaded, every call fails as libcurl itself fails to start, and the
// upload or the e-mail reports it.
// Functions, not the macros that check the arguments' kinds: they are defined here.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

// libcurl's soname since 2006 (Debian's libcurl4).
constexpr const char* kBiblioteca = "libcurl.so.4";

struct Curl {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_escape) easy_escape = nullptr;
    decltype(&::curl_free) free_ = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

template <class F>
void Achar(void* biblioteca, const char* nome, F& funcao) {
    funcao = reinterpret_cast<F>(::dlsym(biblioteca, nome));
}

// All or nothing: a library that lacks one of them is not used.
const Curl& Carregar() {
    static Curl curl;
    static std::once_flag uma;
    std::call_once(uma, [] {
        void* biblioteca = ::dlopen(kBiblioteca, RTLD_NOW | RTLD_LOCAL);
        if (biblioteca == nullptr) return;
        Curl c;
        Achar(biblioteca, "curl_global_init", c.global_init);
        Achar(biblioteca, "curl_easy_init", c.easy_init);
        Achar(biblioteca, "curl_easy_cleanup", c.easy_cleanup);
        Achar(biblioteca, "curl_easy_setopt", c.easy_setopt);
        Achar(biblioteca, "curl_easy_perform", c.easy_perform);
        Achar(biblioteca, "curl_easy_getinfo", c.easy_getinfo);
        Achar(biblioteca, "curl_easy_strerror", c.easy_strerror);
        Achar(biblioteca, "curl_easy_escape", c.easy_escape);
        Achar(biblioteca, "curl_free", c.free_);
        Achar(biblioteca, "curl_slist_append", c.slist_append);
        Achar(biblioteca, "curl_slist_free_all", c.slist_free_all);
        if (c.global_init && c.easy_init && c.easy_cleanup && c.easy_setopt && c.easy_perform &&
            c.easy_getinfo && c.easy_strerror && c.easy_escape && c.free_ && c.slist_append &&
            c.slist_free_all)
            curl = c;
        // The library stays loaded until the program ends.
    });
    return curl;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const Curl& c = Carregar();
    return c.global_init ? c.global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    const Curl& c = Carregar();
    return c.easy_init ? c.easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* curl) {
    if (curl != nullptr) Carregar().easy_cleanup(curl);  // only a handle libcurl gave
}

// The option's number tells the kind of its one argument, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption opcao, ...) {
    const Curl& c = Carregar();
    if (!c.easy_setopt) return CURLE_FAILED_INIT;
    std::va_list argumentos;
    va_start(argumentos, opcao);
    CURLcode codigo;
    if (opcao < CURLOPTTYPE_OBJECTPOINT)
        codigo = c.easy_setopt(curl, opcao, va_arg(argumentos, long));
    else if (opcao < CURLOPTTYPE_FUNCTIONPOINT)
        codigo = c.easy_setopt(curl, opcao, va_arg(argumentos, void*));
    else if (opcao < CURLOPTTYPE_OFF_T)
        codigo = c.easy_setopt(curl, opcao, va_arg(argumentos, void (*)()));
    else if (opcao < CURLOPTTYPE_BLOB)
        codigo = c.easy_setopt(curl, opcao, va_arg(argumentos, curl_off_t));
    else
        codigo = c.easy_setopt(curl, opcao, va_arg(argumentos, void*));
    va_end(argumentos);
    return codigo;
}

CURLcode curl_easy_perform(CURL* curl) {
    const Curl& c = Carregar();
    return c.easy_perform ? c.easy_perform(curl) : CURLE_FAILED_INIT;
}

// Every piece of information is written through the one pointer given.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO informacao, ...) {
    const Curl& c = Carregar();
    if (!c.easy_getinfo) return CURLE_FAILED_INIT;
    std::va_list argumentos;
    va_start(argumentos, informacao);
    const CURLcode codigo = c.easy_getinfo(curl, informacao, va_arg(argumentos, void*));
    va_end(argumentos);
    return codigo;
}

const char* curl_easy_strerror(CURLcode codigo) {
    const Curl& c = Carregar();
    return c.easy_strerror ? c.easy_strerror(codigo) : "libcurl could not be loaded";
}

char* curl_easy_escape(CURL* curl, const char* texto, int tamanho) {
    const Curl& c = Carregar();
    return c.easy_escape ? c.easy_escape(curl, texto, tamanho) : nullptr;
}

void curl_free(void* p) {
    if (p != nullptr) Carregar().free_(p);  // only memory libcurl gave
}

curl_slist* curl_slist_append(curl_slist* lista, const char* texto) {
    const Curl& c = Carregar();
    return c.slist_append ? c.slist_append(lista, texto) : nullptr;
}

void curl_slist_free_all(curl_slist* lista) {
    if (lista != nullptr) Carregar().slist_free_all(lista);  // only a list libcurl made
}

}  // extern "C"
