// Runs in the active tab and evaluates to a JSON text: {"text", "selectionOnly", "layer"}, or
// "null" when the page shows no text at all. Layers, best first:
//   1  the user's selection in the page
//   2  the selected part of a focused text field or text area
//   3  the page's main content (<main>, role=main, or a single <article>)
//   4  the visible text of the whole body
//   5  the raw text content of the document (pages that hide their body from innerText)
// Text is read in the order the page shows it: open shadow roots are entered where their host
// stands, slotted content is read once, at its slot, and the source held by style, script,
// noscript and template never counts as text.
(function () {
  var LIMIT = 500000;  // characters; a bigger page is cut rather than stalling the tab
  var MAIN_MIN = 200;  // a main element with less text than this is likely a stub
  var HTML = "http://www.w3.org/1999/xhtml";
  var SOURCE = { style: true, script: true, noscript: true, template: true };

  function clean(s) {
    if (typeof s !== "string") return "";
    s = s.replace(/\r\n?/g, "\n").replace(/[ \t\u00a0]+\n/g, "\n").replace(/\n{3,}/g, "\n\n");
    s = s.replace(/^\s+|\s+$/g, "");
    return s.length > LIMIT ? s.slice(0, LIMIT) : s;
  }

  function answer(text, layer, selectionOnly) {
    return JSON.stringify({ text: text, selectionOnly: selectionOnly, layer: layer });
  }

  // The nodes an element shows, as the page draws them: a host shows its shadow root, a slot what
  // is assigned to it (its own children only when nothing is).
  function shownChildren(node) {
    if (node.shadowRoot) return node.shadowRoot.childNodes;
    if (node.localName === "slot" && node.assignedNodes) {
      var assigned = node.assignedNodes();
      if (assigned.length) return assigned;
    }
    return node.childNodes;
  }

  // innerText stops at shadow roots and slots, and shows a style or script the page made visible.
  // Elements holding any of these (and their ancestors) are read piece by piece; every other
  // subtree is read by one innerText call.
  var stepped = new Set();
  var roots = [document];  // the document, then every open shadow root in page order
  function scan(root) {
    var all = root.querySelectorAll("*");
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      var special = el.shadowRoot || el.localName === "slot" ||
                    (SOURCE[el.localName] && getComputedStyle(el).display !== "none");
      if (special) {
        for (var n = el; n && !stepped.has(n); n = n.parentNode) stepped.add(n);
      }
      if (el.shadowRoot) {
        roots.push(el.shadowRoot);
        scan(el.shadowRoot);
      }
    }
  }

  function lineBreaks(el, style) {
    var display = style.display;
    if (display === "table-row" || display === "table-caption") return 1;
    if (display.indexOf("inline") === 0 || display.indexOf("table-") === 0) return 0;
    if (display === "contents") return 0;
    return el.localName === "p" ? 2 : 1;
  }

  // Pieces of visible text: {t: text, soft: whitespace may collapse} or a count of line breaks.
  function collect(node, pieces) {
    if (node.nodeType === 3) {
      var parent = node.parentElement;
      var style = parent ? getComputedStyle(parent) : null;
      if (style && style.visibility !== "visible") return;
      var pre = style && /^(pre|pre-wrap|break-spaces)$/.test(style.whiteSpace);
      pieces.push({ t: pre ? node.data : node.data.replace(/[ \t\n\r\f]+/g, " "), soft: !pre });
      return;
    }
    if (node.nodeType !== 1 || node.namespaceURI !== HTML || SOURCE[node.localName]) return;
    var el = node;
    var css = getComputedStyle(el);
    if (css.display === "none") return;
    if (el.localName === "br") {
      pieces.push({ t: "\n", soft: false });
      return;
    }
    var breaks = lineBreaks(el, css);
    if (breaks) pieces.push(breaks);
    if (stepped.has(el) || css.display === "contents") {
      var children = shownChildren(el);
      for (var i = 0; i < children.length; i++) collect(children[i], pieces);
    } else {
      pieces.push({ t: el.innerText, soft: false });
    }
    if (css.display === "table-cell") pieces.push({ t: "\t", soft: false });
    if (breaks) pieces.push(breaks);
  }

  // Spaces left before a line break go in clean().
  function joined(pieces) {
    var parts = [];
    var size = 0;
    var last = "";
    var pending = 0;
    for (var i = 0; i < pieces.length && size <= LIMIT; i++) {
      var piece = pieces[i];
      if (typeof piece === "number") {
        pending = Math.max(pending, piece);
        continue;
      }
      var s = piece.t || "";
      if (piece.soft && (!size || pending || last === " " || last === "\n")) s = s.replace(/^ +/, "");
      if (!s) continue;
      if (pending && size) parts.push(pending === 1 ? "\n" : "\n\n");
      pending = 0;
      parts.push(s);
      size += s.length;
      last = s.charAt(s.length - 1);
    }
    return parts.join("");
  }

  // What the element shows; empty when the page does not draw it.
  function visibleText(el) {
    var css = getComputedStyle(el);
    if (css.display === "none" || (css.display !== "contents" && !el.getClientRects().length)) return "";
    if (!stepped.has(el) && css.display !== "contents") return el.innerText;
    var pieces = [];
    var children = shownChildren(el);
    for (var i = 0; i < children.length; i++) collect(children[i], pieces);
    return joined(pieces);
  }

  // Every text the document holds, drawn or not, in page order, without the source elements.
  function rawText(node, out) {
    if (out.size > LIMIT) return;
    if (node.nodeType === 3) {
      out.parts.push(node.data);
      out.size += node.data.length;
      return;
    }
    if (node.nodeType !== 1 || SOURCE[node.localName]) return;
    var children = shownChildren(node);
    for (var i = 0; i < children.length; i++) rawText(children[i], out);
  }

  function firstMatch(selector) {
    for (var i = 0; i < roots.length; i++) {
      var found = roots[i].querySelector(selector);
      if (found) return found;
    }
    return null;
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

    scan(document);
    var main = firstMatch("main, [role=main]");
    if (!main) {
      var articles = [];
      for (var r = 0; r < roots.length; r++) {
        articles.push.apply(articles, roots[r].querySelectorAll("article"));
      }
      if (articles.length === 1) main = articles[0];
    }
    if (main) {
      var mainText = clean(visibleText(main));
      if (mainText.length >= MAIN_MIN) return answer(mainText, 3, false);
    }

    var body = document.body ? clean(visibleText(document.body)) : "";
    if (body) return answer(body, 4, false);

    var all = { parts: [], size: 0 };
    if (document.documentElement) rawText(document.documentElement, all);
    var raw = clean(all.parts.join(""));
    if (raw) return answer(raw, 5, false);
    return "null";
  } catch (e) {
    return "null";
  }
})()
