#pragma once
// The account site's side of a browser sign-in as the tests play it: the
// one-time secret the application asks a local account service for before
// it opens the link, and what a browser does with the page the link opens.

#include <optional>
#include <string>
#include <vector>

namespace sorvenia::prueba {

// What the site's page for a link it does not know (spent, expired,
// dropped, or handed out before the service restarted) tells the user,
// paragraph by paragraph.
inline const std::vector<std::string> textoEnlaceNoValido = {
    "Este enlace de conexión no es válido.",
    "Puede que ya se haya usado, que haya caducado o que el servicio de cuenta se haya reiniciado después de "
    "abrirlo.",
    "Si ya pulsaste «Permitir», acepta abrir Sorvenia Code cuando tu navegador lo pregunte.",
    "Si no, vuelve a Sorvenia Code y abre un enlace nuevo: pulsa «Conectar» o, si la aplicación sigue esperando, "
    "«Abrir el navegador otra vez».",
};

// The text of each paragraph of a page of the site, its entities undone.
std::vector<std::string> parrafosDe(const std::string& html);

// The secret for the challenge `reto`, asked as the application asks it
// (a JSON body, to the service's own address `base`); "" when none came.
std::string invitacionPara(const std::string& base, const std::string& reto);

// The sign-in link the application opens, on `base`.
std::string enlaceDeConexion(const std::string& base, const std::string& state, const std::string& reto,
                             const std::string& invitacion);

// What the browser got: the page's status, and the status and Location of
// the form it posted (status 0 when the page showed no form).
struct DecisionEnElSitio {
    int pagina = 0;
    std::vector<std::string> parrafos;  // the page's, as parrafosDe() reads them
    int status = 0;
    std::string destino;
};

// Opens `enlace` and, when the page shows the sign-in form, posts it as a
// browser does: its hidden fields as the page wrote them, the customer
// checked (or `cliente`), and the button of `decision` ("permitir",
// "denegar").
DecisionEnElSitio decidirEnElSitio(const std::string& enlace, const std::string& decision,
                                   const std::optional<std::string>& cliente = std::nullopt);

}  // namespace sorvenia::prueba
