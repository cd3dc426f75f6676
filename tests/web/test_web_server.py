#!/usr/bin/python3
"""The page's server: on 127.0.0.1 only, the four files of the page with
their types, and nothing else from the folder."""
import http.client
import os
import shutil
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools", "web"))
import web_server  # noqa: E402


class Server(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="intro-web-server-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        for name, body in [("index.html", b"<p>page"), ("intro.js", b"js"), ("intro.wasm", b"\0asm"),
                           ("intro.html", b"<p>one"), ("CMakeCache.txt", b"secret")]:
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(body)
        os.mkdir(os.path.join(self.folder, "cache"))
        self.server = web_server.make_server(self.folder)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)

    def get(self, path):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.server_address[1], timeout=30)
        self.addCleanup(connection.close)
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.getheader("Content-Type"), response.read()

    def test_listens_on_loopback_only_on_a_port_of_its_own(self):
        host, port = self.server.server_address
        self.assertEqual(host, "127.0.0.1")
        self.assertNotEqual(port, 0)

    def test_serves_the_page_files_with_their_types(self):
        cases = [("/", "text/html", b"<p>page"), ("/index.html?tv=On288", "text/html", b"<p>page"),
                 ("/intro.js", "text/javascript", b"js"), ("/intro.wasm", "application/wasm", b"\0asm"),
                 ("/intro.html", "text/html", b"<p>one")]
        for path, kind, body in cases:
            with self.subTest(path=path):
                status, content_type, data = self.get(path)
                self.assertEqual((status, data), (200, body))
                self.assertTrue(content_type.startswith(kind), content_type)

    def test_nothing_else(self):
        for path in ["/CMakeCache.txt", "/cache/", "/../index.html", "/%2e%2e/index.html", "/intro.js/x"]:
            with self.subTest(path=path):
                self.assertEqual(self.get(path)[0], 404)


if __name__ == "__main__":
    unittest.main(verbosity=2)
