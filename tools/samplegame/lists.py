"""The publisher's XML lists as the launcher reads them."""

import xml.etree.ElementTree as ET


def _document(root):
    ET.indent(root, space="  ")
    text = ET.tostring(root, encoding="unicode")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n' + text + "\n").encode("utf-8")


def crc_text(crc):
    return f"{crc:08X}"


def _file_element(parent, list_file):
    element = ET.SubElement(parent, "file", name=list_file.name, attr=list_file.attr)
    if list_file.crc is not None:
        element.set("crc", crc_text(list_file.crc))
    return element


def update_list(files, paks):
    """"update.xml": plain files first, then the paks with their files."""
    root = ET.Element("update")
    for list_file in files:
        _file_element(root, list_file)
    for pak in paks:
        element = ET.SubElement(root, "pak", name=pak.name, attr=pak.attr)
        for list_file in pak.files:
            _file_element(element, list_file)
    return _document(root)


def version_list(start, versions):
    """"versionlist.xml". start and every version are (version text, full,
    [(archive name, crc)]); the start version is listed as a version too, so
    that a game installed at it counts as installed."""
    root = ET.Element("versionlist")

    def archives(element, files):
        for name, crc in files:
            ET.SubElement(element, "file", name=name, crc=crc_text(crc))

    text, _, files = start
    archives(ET.SubElement(root, "startversion", value=text), files)
    for text, full, files in [start] + versions:
        element = ET.SubElement(root, "version", value=text)
        if full:
            element.set("full", "1")
        archives(element, files)
    return _document(root)


def server_list(version_url, file_url, port):
    root = ET.Element("serverlist")
    ET.SubElement(root, "server", url=version_url, port=str(port))
    ET.SubElement(root, "file_server", url=file_url, port=str(port))
    return _document(root)


def launcher_file_list(entries):
    """"minilauncher.lst": (name, crc) of every launcher-side file."""
    root = ET.Element("update")
    for name, crc in entries:
        ET.SubElement(root, "file", name=name, crc=crc_text(crc))
    return _document(root)


def check_file_list(files, paks):
    """"filechk.xml": files are (name, repair pak, crc); paks are (pak name,
    [(name, repair pak, crc)])."""
    root = ET.Element("filechk")

    def file_element(parent, name, pakname, crc):
        ET.SubElement(parent, "file", name=name, pakname=pakname, crc=crc_text(crc))

    for entry in files:
        file_element(root, *entry)
    for pak_name, pak_files in paks:
        element = ET.SubElement(root, "pak", name=pak_name)
        for entry in pak_files:
            file_element(element, *entry)
    return _document(root)
