// Runs in the active tab and evaluates to a JSON text: {"text", "selectionOnly", "layer"}, or
// "null" when the page shows no text at all. Layers, best first:
//   1  the user's selection in the page
//   2  the selected part of a focused text field or text area
//   3  the page's main content (<main>, role=main, or a single <article>)
//   4  the visible text of the whole body
//   5  the raw text content of the document (pages that hide their body from innerText)
(function () {
  var LIMIT = 500000;  // characters; a bigger page is cut rather than stalling the tab
  var MAIN_MIN = 200;  // a main element with less text than this is likely a stub

  function clean(s) {
    if (typeof s !== "string") return "";
    s = s.replace(/\r\n?/g, "\n").replace(/[ \t\u00a0]+\n/g, "\n").replace(/\n{3,}/g, "\n\n");
    s = s.replace(/^\s+|\s+$/g, "");
    return s.length > LIMIT ? s.slice(0, LIMIT) : s;
  }

  function answer(text, layer, selectionOnly) {
    return JSON.stringify({ text: text, selectionOnly: selectionOnly, layer: layer });
  }

  try {
    var selection = window.getSelection ? clean(String(window.getSelection())) : "";
    if (selection) return answer(selection, 1, true);

    var active = document.activeElement;
    if (active && (active.tagName === "TEXTAREA" ||
                   (active.tagName === "INPUT" && /^(text|search|url|email)?$/i.test(active.type || ""))) &&
        typeof active.selectionStart === "number" && active.selectionEnd > active.selectionStart) {
      var part = clean(active.value.substring(active.selectionStart, active.selectionEnd));
      if (part) return answer(part, 2, true);
    }

    var main = document.querySelector("main, [role=main]");
    if (!main) {
      var articles = document.querySelectorAll("article");
      if (articles.length === 1) main = articles[0];
    }
    if (main) {
      var mainText = clean(main.innerText);
      if (mainText.length >= MAIN_MIN) return answer(mainText, 3, false);
    }

    var body = document.body ? clean(document.body.innerText) : "";
    if (body) return answer(body, 4, false);

    var raw = document.documentElement ? clean(document.documentElement.textContent) : "";
    if (raw) return answer(raw, 5, false);
    return "null";
  } catch (e) {
    return "null";
  }
})()
