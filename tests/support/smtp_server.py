"""SMTP server for the tests: aiosmtpd on 127.0.0.1, on a port it picks and prints.

Prints "PORT <n>" once it listens. Exits when its standard input closes, and in any case after
--lifetime seconds.

Every connection and the commands that matter (EHLO, STARTTLS, AUTH, QUIT) are appended to
--events. Every accepted message N is written into --maildir, parsed by Python's own e-mail
package so that the tests check the MIME form against an independent reader:
  N.raw     the message as received (dot-unstuffed)
  N.info    "key=value" lines: envelope, TLS, login, the decoded headers (UTF-8) and one
            "to_addr=name|address" per mailbox of the To header
  N.body    the decoded bytes of the text/plain part
  N.attach  the decoded bytes of the attachment, when there is one
"""
import argparse
import asyncio
import email
import email.header
import email.policy
import email.utils
import os
import re
import ssl
import sys
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


def decodificar(valor):
    if valor is None:
        return ""
    # Unfolding: a line break followed by a blank is not part of the value.
    valor = re.sub(r"\r?\n(?=[ \t])", "", str(valor))
    return str(email.header.make_header(email.header.decode_header(valor)))


def limpar(valor):
    return valor.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--maildir", required=True)
    p.add_argument("--events", required=True)
    p.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user", action="append", default=[], help="name:password")
    p.add_argument("--refuse", action="append", default=[], help="recipient to refuse")
    p.add_argument("--lifetime", type=float, default=120)
    args = p.parse_args()
    warnings.simplefilter("ignore")

    eventos = open(args.events, "a", buffering=1, encoding="utf-8", errors="backslashreplace")

    def anotar(linha):
        eventos.write(linha + "\n")
        eventos.flush()

    usuarios = dict(u.split(":", 1) for u in args.user)
    contador = [0]

    def autenticar(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "backslashreplace")
        senha = auth_data.password.decode("utf-8", "backslashreplace")
        ok = login in usuarios and usuarios[login] == senha
        anotar("AUTH %s %s %s" % (mechanism, login, "OK" if ok else "FAIL"))
        if ok:
            session.tracora_auth = (mechanism, login)
        return AuthResult(success=ok, handled=False)

    class Manipulador:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address in args.refuse:
                return "550 5.1.1 <%s>: Recipient address rejected" % address
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            contador[0] += 1
            base = os.path.join(args.maildir, str(contador[0]))
            bruto = envelope.content
            msg = email.message_from_bytes(bruto)
            info = [("mail_from", envelope.mail_from)]
            info += [("rcpt", r) for r in envelope.rcpt_tos]
            info.append(("tls", server.tracora_tls))
            auth = getattr(session, "tracora_auth", None)
            info.append(("auth_mechanism", auth[0] if auth else ""))
            info.append(("auth_user", auth[1] if auth else ""))
            nome, endereco = email.utils.parseaddr(decodificar(msg["From"]))
            info += [("from_name", nome), ("from_addr", endereco)]
            for chave in ("Subject", "To", "Date", "Message-ID", "MIME-Version", "X-Priority"):
                info.append((chave.lower(), decodificar(msg[chave])))
            # The To header read as an address list, names decoded, by the e-mail package's
            # RFC 5322 parser.
            para = email.message_from_bytes(bruto, policy=email.policy.default)["To"]
            for caixa in (para.addresses if para is not None else ()):
                info.append(("to_addr", "%s|%s" % (caixa.display_name, caixa.addr_spec)))
            info.append(("content_type", msg.get_content_type()))
            info.append(("defects", str(len(msg.defects))))
            texto = None
            anexo = None
            for parte in msg.walk():
                if parte.is_multipart():
                    continue
                if parte.get_content_disposition() == "attachment":
                    anexo = parte
                elif texto is None and parte.get_content_type() == "text/plain":
                    texto = parte
            if texto is not None:
                info.append(("text_charset", texto.get_content_charset() or ""))
                info.append(("text_encoding", texto.get("Content-Transfer-Encoding", "")))
                with open(base + ".body", "wb") as f:
                    f.write(texto.get_payload(decode=True))
            if anexo is not None:
                info.append(("attach_name", anexo.get_filename() or ""))
                info.append(("attach_type", anexo.get_content_type()))
                with open(base + ".attach", "wb") as f:
                    f.write(anexo.get_payload(decode=True))
            with open(base + ".raw", "wb") as f:
                f.write(bruto)
            with open(base + ".info", "w", encoding="utf-8", errors="backslashreplace") as f:
                for chave, valor in info:
                    f.write("%s=%s\n" % (chave, limpar(valor)))
            return "250 Message accepted"

    contexto = None
    if args.tls != "none":
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.load_cert_chain(args.cert, args.key)

    class Sessao(SMTP):
        tracora_tls = "none"

        def connection_made(self, transport):
            if self._original_transport is None:
                anotar("CONNECT")
                if transport.get_extra_info("ssl_object") is not None:
                    self.tracora_tls = "implicit"
            else:
                self.tracora_tls = "starttls"
            super().connection_made(transport)

        async def smtp_EHLO(self, arg):
            anotar("EHLO")
            return await super().smtp_EHLO(arg)

        async def smtp_STARTTLS(self, arg):
            anotar("STARTTLS")
            return await super().smtp_STARTTLS(arg)

        async def smtp_QUIT(self, arg):
            anotar("QUIT")
            return await super().smtp_QUIT(arg)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def fabrica():
        return Sessao(Manipulador(), tls_context=contexto if args.tls == "starttls" else None,
                      authenticator=autenticar if usuarios else None,
                      auth_required=bool(usuarios), auth_require_tls=False, decode_data=False,
                      hostname="tracora-test", loop=loop)

    servidor = loop.run_until_complete(loop.create_server(
        fabrica, "127.0.0.1", 0, ssl=contexto if args.tls == "implicit" else None))
    print("PORT %d" % servidor.sockets[0].getsockname()[1], flush=True)

    def vigiar_entrada():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=vigiar_entrada, daemon=True).start()
    threading.Timer(args.lifetime, lambda: os._exit(3)).start()
    loop.run_forever()


if __name__ == "__main__":
    main()
