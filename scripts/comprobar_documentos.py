#!/usr/bin/env python3
"""The documents' check: every repository path, build program, CTest label,
CMake preset and build target that README.md, HACKING.md and docs/*.md name
exists, and every script they tell to run is executable. A reader who follows
a document to a file that moved, or runs a command that no longer exists,
loses more time than the sentence saves; the check fails naming the document,
the line and the name.

Usage: scripts/comprobar_documentos.py [--raiz ROOT] [DOCUMENT...]
  ROOT defaults to this repository; the documents to README.md, HACKING.md
  and docs/*.md under ROOT. Exit status 1 when anything is missing.

What is read: inline code spans (`...`), shell code blocks and the targets of
Markdown links. In them:
- A repository path is a word that starts with one of the repository's own
  top-level folders followed by "/" (`scripts/test.sh`, `tests/apoyo/`), or a
  link target. It must exist; a trailing "/" asks for a folder. Under a
  folder with a CMakeLists.txt, a path may also name a program that folder
  builds (`bench/banco_video`). A path inside something other than this
  repository is written from its own root (`~/…`, `/…`, `<project>/docs/`),
  which the check leaves alone, as it leaves URLs.
- A path with a placeholder (`<name>`, `…`, `...`, `{a,b}`, `$VAR`) is
  checked up to the folder before the placeholder; a glob (`*`, `?`) must
  match something.
- `build/...` is the build tree: what follows `build/` (and a preset's tree
  such as `build/asan/`) must be a folder or program the build makes, a
  source folder it mirrors, or another build tree; under a mirrored folder
  the last name must be a program the build makes.
- A CTest label is a code span next to the word "label(s)" (`label `gui``,
  "labels `a`, `b` and `c`", "the `gui` label") or the pattern given to
  ctest's -L/-LE; it must be declared in a CMakeLists.txt (LABEL/LABELS).
- `--preset P` must name a preset of CMakePresets.json and `--target T...`
  targets the CMake files declare.
- A repository path in a command's place (the first word of a command in a
  code span of several words or in a shell code block, after VAR=value and
  wrappers such as env or taskset), or a script directly under scripts/,
  must be an executable file.
- JSON-RPC method names of the MCP protocol (`tools/list`,
  `resources/read`...) look like paths but are not.
"""

import argparse
import glob
import json
import os
import re
import sys
from pathlib import Path

CODIGO = re.compile(r"(`+)((?:(?!\n[ \t]*\n).)+?)\1", re.S)
ENLACE = re.compile(r"\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
ENLACE_REFERENCIA = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)", re.M)
CERCA = re.compile(r"^\s{0,3}(`{3,}|~{3,})\s*([\w+-]*)")
ASIGNACION = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")
OPCION_CON_VALOR = re.compile(r"^--?[A-Za-z][\w-]*=")
LINEA_FINAL = re.compile(r":\d+(?::\d+)?$")
MARCADOR = re.compile(r"[<>{}|$]|…|\.\.\.")
COMODIN = re.compile(r"[*?\[]")
# The protocol's method names whose first word is also one of this
# repository's folders: they are named in the documents as often as paths.
METODOS_MCP_AMBIGUOS = {"tools/list", "tools/call", "resources/list", "resources/read", "resources/templates/list",
                        "resources/subscribe", "resources/unsubscribe", "prompts/list", "prompts/get"}
OPCIONES_CON_ARGUMENTO = {"--preset", "--target", "-L", "-LE", "--label-regex", "--label-exclude"}
OPERADORES = {"&&", "||", "|", ";", "(", ")", "{", "}", "&"}
ENVOLTORIOS = {"env", "sudo", "time", "exec", "nice", "nohup", "taskset", "timeout", "command"}
LENGUAJES_SHELL = {"", "sh", "bash", "shell", "console", "shell-session"}
# What CMake, Ninja and CTest make in every build tree themselves.
HECHOS_POR_LAS_HERRAMIENTAS = {"Testing", "CMakeFiles", "CMakeCache.txt", "build.ninja", "compile_commands.json",
                               "install_manifest.txt"}
PUNTUACION_INICIAL = "(\"'«“"
PUNTUACION_FINAL = ",;:.)\"'»”"


class Repositorio:
    """What the documents may name: the tree's files, and what its CMake files declare."""

    def __init__(self, raiz: Path):
        self.raiz = raiz
        entradas = [e for e in os.listdir(raiz) if e != ".git"]
        self.carpetas = {e for e in entradas if (raiz / e).is_dir() and e != "build" and not e.startswith("build-")}
        self.cmake = self._ficheros_cmake()
        texto = "\n".join(self._sin_comentarios(f.read_text(errors="replace")) for f in self.cmake)
        self.objetivos, self.ejecutables, self.nombres_salida = self._objetivos(texto)
        self.etiquetas = self._etiquetas(texto)
        self.salidas_build = set(re.findall(r"\$\{(?:CMAKE|PROJECT)_BINARY_DIR\}/([\w.-]+)", texto))
        self.presets, self.arboles = self._presets()

    def _ficheros_cmake(self):
        ficheros = []
        for carpeta, subcarpetas, nombres in os.walk(self.raiz):
            relativa = Path(carpeta).relative_to(self.raiz)
            subcarpetas[:] = [s for s in subcarpetas
                              if s not in (".git", "node_modules") and not (relativa == Path(".") and
                                                                            (s == "build" or s.startswith("build-")))]
            ficheros += [Path(carpeta) / n for n in nombres if n == "CMakeLists.txt" or n.endswith(".cmake")]
        return ficheros

    @staticmethod
    def _sin_comentarios(texto: str) -> str:
        return re.sub(r"(?m)#.*$", "", texto)

    @staticmethod
    def _objetivos(texto: str):
        """The targets, the programs among them, and the file names the build gives them."""
        # Functions that make a target named by their first argument (a test
        # program, a fuzz target, a package install...) count as the command
        # they wrap.
        fabricas = {"add_executable": "add_executable", "add_library": "add_library",
                    "add_custom_target": "add_custom_target"}
        for funcion, parametro, cuerpo in re.findall(r"function\(\s*(\w+)\s+(\w+)[^)]*\)(.*?)endfunction\(", texto,
                                                     re.S):
            hecho = re.search(r"\b(add_executable|add_library|add_custom_target)\(\s*\$\{" + parametro + r"\}", cuerpo)
            if hecho:
                fabricas[funcion] = hecho.group(1)
        objetivos, ejecutables = set(), set()
        for funcion, nombre in re.findall(r"\b(\w+)\(\s*([A-Za-z][\w.+-]*)", texto):
            if funcion in fabricas:
                objetivos.add(nombre)
                if fabricas[funcion] == "add_executable":
                    ejecutables.add(nombre)
        salida = set(objetivos)
        salida.update(re.findall(r"\bOUTPUT_NAME\s+([\w.+-]+)", texto))
        salida.update("lib" + n + ".so" for n in list(salida))
        return objetivos, ejecutables, salida

    @staticmethod
    def _etiquetas(texto: str):
        """The words given to LABEL or LABELS, directly or through a variable set or appended to (quoted or not)."""
        def nombres(lista):
            resultado = []
            for palabra in lista.split():
                palabra = palabra.strip('"')  # LABELS "${list}" keeps a list one value
                if re.fullmatch(r"[A-Z][A-Z_]+", palabra):
                    break  # the next keyword or property
                resultado.append(palabra)
            return resultado

        valores = {}
        for variable, lista in re.findall(r"\b(?:set|list)\(\s*(?:APPEND\s+)?(\w+)\s+([^)]*)\)", texto):
            valores.setdefault(variable, []).extend(nombres(lista))
        etiquetas = set()
        for lista in re.findall(r"\bLABELS?\s+([^)]*)", texto):
            for palabra in nombres(lista):
                variable = re.fullmatch(r"\$\{(\w+)\}", palabra)
                etiquetas.update(valores.get(variable.group(1), []) if variable else [palabra])
        return {e for e in etiquetas if re.fullmatch(r"[\w.-]+", e)}

    def _presets(self):
        presets, arboles = set(), set()
        fichero = self.raiz / "CMakePresets.json"
        if fichero.exists():
            datos = json.loads(fichero.read_text())
            for clave, lista in datos.items():
                if clave.endswith("Presets") and isinstance(lista, list):
                    for preset in lista:
                        presets.add(preset.get("name", ""))
                        arbol = preset.get("binaryDir", "").replace("${sourceDir}/", "")
                        if arbol.startswith("build/"):
                            arboles.add(arbol[len("build/"):])
        # The trees the scripts configure themselves (cmake -B build/<tree>).
        scripts = self.raiz / "scripts"
        if scripts.is_dir():
            for script in scripts.iterdir():
                if script.is_file():
                    arboles.update(re.findall(r"-B\s+build/([\w.-]+)", script.read_text(errors="replace")))
        return presets, arboles


class Documento:
    """One document's text with its code blocks told apart from its prose."""

    def __init__(self, ruta: Path, nombre: str):
        self.ruta = ruta
        self.nombre = nombre
        lineas = ruta.read_text(errors="replace").split("\n")
        self.bloques = []  # (line number, text, is shell)
        prosa = []
        cerca, shell = None, False
        for numero, linea in enumerate(lineas, 1):
            marca = CERCA.match(linea)
            if cerca is None and marca:
                cerca, shell = marca.group(1)[0], marca.group(2).lower() in LENGUAJES_SHELL
                prosa.append("")
            elif cerca is not None:
                if re.match(r"^\s{0,3}" + re.escape(cerca) + "{3,}\\s*$", linea):
                    cerca = None
                else:
                    self.bloques.append((numero, linea, shell))
                prosa.append("")
            else:
                prosa.append(linea)
        self.prosa = "\n".join(prosa)
        self.anclas = self._anclas(lineas)

    def linea(self, posicion: int) -> int:
        return self.prosa.count("\n", 0, posicion) + 1

    @staticmethod
    def _anclas(lineas):
        anclas, vistas = set(), {}
        for linea in lineas:
            titulo = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", linea)
            if not titulo:
                continue
            texto = re.sub(r"[`*_]|<[^>]+>", "", titulo.group(1)).strip().lower()
            ancla = re.sub(r"\s", "-", re.sub(r"[^\w\- ]", "", texto))
            n = vistas.get(ancla, 0)
            vistas[ancla] = n + 1
            anclas.add(ancla if n == 0 else f"{ancla}-{n}")
        return anclas


def palabras(texto: str):
    """A command line's words, quotes removed, as a shell would split them (roughly)."""
    resultado, actual, comilla, hay = [], [], None, False
    for c in texto:
        if comilla:
            if c == comilla:
                comilla = None
            else:
                actual.append(c)
        elif c in "'\"":
            comilla, hay = c, True
        elif c.isspace():
            if actual or hay:
                resultado.append("".join(actual))
            actual, hay = [], False
        else:
            actual.append(c)
    if actual or hay:
        resultado.append("".join(actual))
    return resultado


class Comprobacion:
    """The faults found in the documents, one line each: document, line, name, what is wrong."""

    def __init__(self, repo: Repositorio):
        self.repo = repo
        self.fallos = []

    def fallo(self, doc: Documento, linea: int, nombre: str, motivo: str):
        self.fallos.append(f"{doc.nombre}:{linea}: {nombre}: {motivo}")

    # Paths.

    def ruta(self, doc, linea, palabra, orden=False):
        """Checks `palabra` when it is a repository path; `orden`: it is to be run."""
        palabra = limpiar(palabra)
        if not palabra or "://" in palabra or palabra.startswith("data:"):
            return
        if palabra.startswith("./"):
            palabra = palabra[2:]
        palabra = LINEA_FINAL.sub("", palabra)
        primera = palabra.split("/", 1)[0]
        if primera == "build" and "/" in palabra:
            self.ruta_build(doc, linea, palabra)
        elif primera in self.repo.carpetas and "/" in palabra and palabra not in METODOS_MCP_AMBIGUOS:
            self.ruta_repositorio(doc, linea, palabra, orden)

    def ruta_repositorio(self, doc, linea, palabra, orden):
        partes = palabra.rstrip("/").split("/")
        marcada = next((i for i, p in enumerate(partes) if MARCADOR.search(p)), None)
        if marcada is not None:
            prefijo = "/".join(partes[:marcada])
            if not [c for c in glob.glob(str(self.repo.raiz / prefijo), recursive=True) if os.path.isdir(c)]:
                self.fallo(doc, linea, palabra, f"no folder {prefijo}/ in the repository")
            return
        if COMODIN.search(palabra):
            if not glob.glob(str(self.repo.raiz / palabra.rstrip("/")), recursive=True):
                self.fallo(doc, linea, palabra, "nothing in the repository matches it")
            return
        destino = self.repo.raiz / palabra
        if palabra.endswith("/") and not destino.is_dir():
            self.fallo(doc, linea, palabra, "no such folder in the repository")
        elif not destino.exists():
            if not self.programa_de_carpeta(destino):
                self.fallo(doc, linea, palabra, "no such file or folder in the repository")
        elif (orden or (partes[0] == "scripts" and len(partes) == 2 and palabra.endswith(".sh"))) and \
                not (destino.is_file() and os.access(destino, os.X_OK)):
            self.fallo(doc, linea, palabra, "the document runs it, but it is not an executable file")

    def programa_de_carpeta(self, destino: Path) -> bool:
        """A program the CMakeLists.txt of its folder builds (bench/banco_video)."""
        cmake = destino.parent / "CMakeLists.txt"
        if not cmake.is_file():
            return False
        texto = Repositorio._sin_comentarios(cmake.read_text(errors="replace"))
        nombre = re.escape(destino.name)
        return bool(re.search(r"\b\w+\(\s*" + nombre + r"[\s)]", texto) and destino.name in self.repo.ejecutables
                    or re.search(r"\bOUTPUT_NAME\s+" + nombre + r"\b", texto))

    def ruta_build(self, doc, linea, palabra):
        partes = [p for p in palabra.split("/")[1:] if p]
        if partes and partes[0] in self.repo.arboles:
            partes = partes[1:]
        if not partes or MARCADOR.search(partes[0]) or COMODIN.search(partes[0]):
            return
        primera = partes[0]
        conocidas = (self.repo.salidas_build | self.repo.nombres_salida | self.repo.carpetas | self.repo.arboles
                     | HECHOS_POR_LAS_HERRAMIENTAS)
        if primera not in conocidas:
            self.fallo(doc, linea, palabra, "the build makes no such folder or program")
            return
        ultima = partes[-1]
        if primera in self.repo.carpetas and len(partes) > 1 and not MARCADOR.search(ultima) \
                and not COMODIN.search(ultima) and ultima not in self.repo.nombres_salida \
                and not (self.repo.raiz / "/".join(partes)).exists():
            self.fallo(doc, linea, palabra, f"the build makes no program {ultima}")

    def enlace(self, doc, linea, destino):
        if re.match(r"^[a-z][a-z0-9+.-]*:", destino):
            return  # a URL or mailto:
        camino, _, ancla = destino.partition("#")
        if not camino:
            if ancla and ancla.lower() not in doc.anclas:
                self.fallo(doc, linea, destino, "no heading of this document has that anchor")
            return
        objetivo = (doc.ruta.parent / camino).resolve()
        try:
            relativa = objetivo.relative_to(self.repo.raiz.resolve())
        except ValueError:
            self.fallo(doc, linea, destino, "the link leaves the repository")
            return
        if not objetivo.exists():
            self.fallo(doc, linea, destino, f"no such file or folder in the repository ({relativa})")
        elif ancla and objetivo.suffix == ".md" and ancla.lower() not in Documento(objetivo, "").anclas:
            self.fallo(doc, linea, destino, f"no heading of {relativa} has that anchor")

    # Commands.

    def orden(self, doc, linea, texto, es_orden):
        """A command line's words; `es_orden`: its first word is a program to run."""
        espera_orden, tras_envoltorio, opcion = es_orden, False, None
        for palabra in palabras(texto):
            if palabra in OPERADORES:
                espera_orden, tras_envoltorio, opcion = es_orden, False, None
                continue
            if opcion and not palabra.startswith("-"):
                self.argumento(doc, linea, opcion, palabra)
                opcion = opcion if opcion == "--target" else None  # --target takes several
                continue
            opcion = None
            if palabra in OPCIONES_CON_ARGUMENTO:
                opcion = palabra
                continue
            pegada = re.match(r"^(--preset|--target|--label-regex|--label-exclude)=(.*)$", palabra)
            if pegada:
                self.argumento(doc, linea, pegada.group(1), pegada.group(2))
                continue
            if espera_orden:
                if ASIGNACION.match(palabra):
                    self.ruta(doc, linea, palabra.split("=", 1)[1])
                    continue
                if palabra in ENVOLTORIOS:
                    tras_envoltorio = True
                    continue
                if tras_envoltorio and (palabra.startswith("-") or re.fullmatch(r"[\d,.:-]+[smhd]?", palabra)):
                    continue
                espera_orden = tras_envoltorio = False
                self.ruta(doc, linea, palabra, orden=True)
                continue
            if OPCION_CON_VALOR.match(palabra) or ASIGNACION.match(palabra):
                palabra = palabra.split("=", 1)[1]
            self.ruta(doc, linea, palabra)

    def argumento(self, doc, linea, opcion, valor):
        if MARCADOR.search(valor.replace("|", "")) or valor.startswith("-") or valor in OPERADORES:
            return
        if opcion == "--preset":
            if valor not in self.repo.presets:
                self.fallo(doc, linea, valor, "no preset of that name in CMakePresets.json")
        elif opcion == "--target":
            if valor not in self.repo.objetivos and valor not in ("all", "clean", "install"):
                self.fallo(doc, linea, valor, "no build target of that name in the CMake files")
        else:
            for alternativa in valor.split("|"):
                self.etiqueta(doc, linea, alternativa.strip("^$()"))

    def etiqueta(self, doc, linea, nombre):
        if nombre and not MARCADOR.search(nombre) and nombre not in self.repo.etiquetas:
            self.fallo(doc, linea, nombre, "no CTest label of that name is declared in the CMake files")

    # The whole document.

    def documento(self, doc: Documento):
        for numero, texto, shell in doc.bloques:
            if shell:
                self.orden(doc, numero, re.sub(r"(^|\s)#.*$", "", re.sub(r"^\s*\$\s+", "", texto)), True)
        for codigo in CODIGO.finditer(doc.prosa):
            contenido = codigo.group(2)
            linea = doc.linea(codigo.start(2))
            self.orden(doc, linea, contenido.replace("\n", " "), len(palabras(contenido)) > 1)
        self.etiquetas_en_prosa(doc)
        for expresion in (ENLACE, ENLACE_REFERENCIA):
            for enlace in expresion.finditer(CODIGO.sub(lambda m: " " * len(m.group(0)), doc.prosa)):
                self.enlace(doc, doc.linea(enlace.start(1)), enlace.group(1))

    def etiquetas_en_prosa(self, doc):
        """Code spans after "label(s)", in a list ("`a` (what it is), `b` and `c`"), or before it."""
        trozos, fin = [], 0  # (is code, text, offset)
        for codigo in CODIGO.finditer(doc.prosa):
            trozos += [(False, doc.prosa[fin:codigo.start()], fin), (True, codigo.group(2), codigo.start(2))]
            fin = codigo.end()
        trozos.append((False, doc.prosa[fin:], fin))
        for i, (es_codigo, texto, inicio) in enumerate(trozos):
            if es_codigo:
                if i + 1 < len(trozos) and re.match(r"\s+labels?\b", trozos[i + 1][1]):
                    self.etiqueta(doc, doc.linea(inicio), texto)
                continue
            if not re.search(r"(?i)\blabels?:?\s*$", texto):
                continue
            for j in range(i + 1, len(trozos), 2):
                self.etiqueta(doc, doc.linea(trozos[j][2]), trozos[j][1])
                if j + 1 >= len(trozos) or not re.fullmatch(r"\s*(?:\([^()]*\))?\s*(?:,|and|or|, and|, or)\s*",
                                                            trozos[j + 1][1]):
                    break

def limpiar(palabra: str) -> str:
    palabra = palabra.lstrip(PUNTUACION_INICIAL).rstrip(PUNTUACION_FINAL)
    return palabra


def main(argv=None):
    """The command line's run; `argv` in place of sys.argv[1:] (the check's own cases call it so)."""
    argumentos = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    argumentos.add_argument("--raiz", type=Path, default=Path(__file__).resolve().parent.parent)
    argumentos.add_argument("documentos", nargs="*", type=Path)
    opciones = argumentos.parse_args(argv)
    raiz = opciones.raiz.resolve()
    if not raiz.is_dir():
        print(f"comprobar_documentos: {raiz}: no such folder")
        return 2
    documentos = opciones.documentos or [raiz / "README.md", raiz / "HACKING.md",
                                         *sorted((raiz / "docs").glob("*.md"))]
    comprobacion = Comprobacion(Repositorio(raiz))
    for ruta in documentos:
        ruta = ruta.resolve()
        if not ruta.is_file():
            comprobacion.fallos.append(f"{ruta}: no such document")
            continue
        nombre = str(ruta.relative_to(raiz)) if ruta.is_relative_to(raiz) else str(ruta)
        comprobacion.documento(Documento(ruta, nombre))
    for fallo in comprobacion.fallos:
        print(fallo)
    if comprobacion.fallos:
        print(f"comprobar_documentos: {len(comprobacion.fallos)} name(s) in the documents that do not exist")
        return 1
    print(f"comprobar_documentos: every path, label, preset, target and script named in {len(documentos)} "
          f"document(s) exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
