/*
 * Finds the checks in an edify updater script and judges them against phone properties. The script
 * is tokenized and split at top-level ';'. Each statement that names assert or abort is parsed by
 * a recursive-descent parser into EdifyNode trees. An assert's arguments become one And condition,
 * and an "x || abort(...)" statement is kept whole; any other check is recorded without a
 * condition. Comparisons of literal getprop calls are collected from each condition.
 * EvaluateEdifyCheck evaluates the tree with three-valued logic, so an unanswered property makes
 * the result Unknown unless a short-circuit decides it.
 */
#include "parsers/edifychecks.h"

#include <QRegularExpression>

namespace kf {

// Nodes are immutable once built and shared. parts holds the operands of an operator or the
// arguments of a Call.
struct EdifyNode {
    enum Kind { Text, Call, Or, And, Not, Equal, NotEqual, Concat };
    Kind kind = Text;
    QString text;  // Text: the value; Call: the function's name
    QList<std::shared_ptr<const EdifyNode>> parts;
};

namespace {

using Node = std::shared_ptr<const EdifyNode>;

// End is also what Peek returns past the last token.
struct Token {
    enum Kind { Word, String, Symbol, End };
    Kind kind = End;
    QString text;
};

// Edify's tokens: quoted strings with backslash escapes, bare words, and the operators.
QList<Token> Tokenize(const QString& s, bool* ok) {
    // On a bad character or an unclosed string, *ok is set false and the tokens read so far are
    // returned.
    QList<Token> tokens;
    *ok = true;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'#') {
            // A '#' comment runs to the end of the line; the newline is skipped as a space on the
            // next pass.
            while (i < s.size() && s[i] != u'\n') {
                ++i;
            }
        } else if (c == u'"') {
            QString value;
            ++i;
            while (i < s.size() && s[i] != u'"') {
                if (s[i] == u'\\' && i + 1 < s.size()) {
                    const QChar e = s[++i];
                    value += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
                } else {
                    value += s[i];
                }
                ++i;
            }
            if (i >= s.size()) {
                *ok = false;
                return tokens;
            }
            ++i;
            tokens.append({Token::String, value});
        } else if (s.mid(i, 2) == u"||" || s.mid(i, 2) == u"&&" || s.mid(i, 2) == u"==" ||
                   s.mid(i, 2) == u"!=") {
            // Two-character operators are tried before single ones, so "!=" is not read as '!'
            // followed by a lone '='.
            tokens.append({Token::Symbol, s.mid(i, 2)});
            i += 2;
        } else if (QStringLiteral("();,!+").contains(c)) {
            tokens.append({Token::Symbol, QString(c)});
            ++i;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'/' || c == u'-' ||
                   c == u':') {
            // Words take letters, digits and _ . / - :, so property names, paths and numbers are
            // each one token.
            const qsizetype start = i;
            while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == u'_' || s[i] == u'.' ||
                                    s[i] == u'/' || s[i] == u'-' || s[i] == u':')) {
                ++i;
            }
            tokens.append({Token::Word, s.mid(start, i - start)});
        } else {
            *ok = false;
            return tokens;
        }
    }
    return tokens;
}

// Recursive descent over one statement; edify's precedence: || below && below == != below +.
class Parser {
public:
    // Keeps a reference to the tokens, which must outlive the parser.
    explicit Parser(const QList<Token>& tokens) : m_tokens(tokens) {}

    Node Statement() {
        Node node = Or();
        // Tokens left over after a full expression fail the statement, so a partly understood
        // statement gives nullptr.
        return node && AtEnd() ? node : nullptr;
    }

private:
    const Token& Peek() const {
        static const Token end;
        // Past the end, a static End token is returned; it matches no symbol and no word.
        return m_pos < m_tokens.size() ? m_tokens[m_pos] : end;
    }
    bool AtEnd() const { return m_pos >= m_tokens.size(); }
    bool Take(const QString& symbol) {
        if (Peek().kind == Token::Symbol && Peek().text == symbol) {
            ++m_pos;
            return true;
        }
        return false;
    }
    static Node Make(EdifyNode::Kind kind, QList<Node> parts, const QString& text = {}) {
        auto node = std::make_shared<EdifyNode>();
        node->kind = kind;
        node->text = text;
        node->parts = std::move(parts);
        return node;
    }
    // Parses operands of the next level joined by symbol. One operand is returned unwrapped; e.g.
    // "a || b || c" becomes one Or with three parts. A failed operand fails the whole chain.
    Node Chain(EdifyNode::Kind kind, const QString& symbol, Node (Parser::*next)()) {
        Node first = (this->*next)();
        if (!first) {
            return nullptr;
        }
        QList<Node> parts{first};
        while (Take(symbol)) {
            Node more = (this->*next)();
            if (!more) {
                return nullptr;
            }
            parts << more;
        }
        return parts.size() == 1 ? first : Make(kind, parts);
    }
    Node Or() { return Chain(EdifyNode::Or, QStringLiteral("||"), &Parser::And); }
    Node And() { return Chain(EdifyNode::And, QStringLiteral("&&"), &Parser::Compare); }
    Node Compare() {
        Node left = Concat();
        if (!left) {
            return nullptr;
        }
        // == and != do not chain: after one comparison the node is returned, and a second == is
        // left over and fails the statement.
        for (const auto& [symbol, kind] : {std::pair{QStringLiteral("=="), EdifyNode::Equal},
                                           std::pair{QStringLiteral("!="), EdifyNode::NotEqual}}) {
            if (Take(symbol)) {
                Node right = Concat();
                return right ? Make(kind, {left, right}) : nullptr;
            }
        }
        return left;
    }
    Node Concat() { return Chain(EdifyNode::Concat, QStringLiteral("+"), &Parser::Unary); }
    Node Unary() {
        // '!' binds tightest and may repeat: !!x is Not(Not(x)).
        if (Take(QStringLiteral("!"))) {
            Node inner = Unary();
            return inner ? Make(EdifyNode::Not, {inner}) : nullptr;
        }
        return Primary();
    }
    Node Primary() {
        if (Take(QStringLiteral("("))) {
            Node inner = Or();
            // A parenthesised expression yields its inner node with no wrapper.
            return inner && Take(QStringLiteral(")")) ? inner : nullptr;
        }
        const Token token = Peek();
        if (token.kind == Token::String) {
            ++m_pos;
            return Make(EdifyNode::Text, {}, token.text);
        }
        if (token.kind != Token::Word) {
            return nullptr;
        }
        ++m_pos;
        // A word without a following '(' is literal text, such as an unquoted number.
        if (!Take(QStringLiteral("("))) {
            return Make(EdifyNode::Text, {}, token.text);
        }
        QList<Node> args;
        if (!Take(QStringLiteral(")"))) {
            do {
                // Each argument is a full expression, so arguments may hold || and &&.
                Node arg = Or();
                if (!arg) {
                    return nullptr;
                }
                args << arg;
            } while (Take(QStringLiteral(",")));
            // assert's statements may end with a stray ';' before the ')': "abort(...););".
            Take(QStringLiteral(";"));
            if (!Take(QStringLiteral(")"))) {
                return nullptr;
            }
        }
        return Make(EdifyNode::Call, args, token.text);
    }

    const QList<Token>& m_tokens;
    qsizetype m_pos = 0;
};

// Gives false on nullptr, so callers can pass a failed parse straight in.
bool IsCall(const Node& node, const char* name) {
    return node && node->kind == EdifyNode::Call && node->text == QLatin1String(name);
}

// getprop("P") with a literal name; empty otherwise.
QString PropertyOf(const Node& node) {
    if (IsCall(node, "getprop") && node->parts.size() == 1 &&
        node->parts[0]->kind == EdifyNode::Text) {
        return node->parts[0]->text;
    }
    return {};
}

// Records each comparison between a literal-named getprop and a literal text, in either order. A
// comparison between other operands is skipped, and nothing inside it is searched.
void CollectComparisons(const Node& node, QList<PropertyComparison>* out) {
    if (!node) {
        return;
    }
    if (node->kind == EdifyNode::Equal || node->kind == EdifyNode::NotEqual) {
        const Node& a = node->parts[0];
        const Node& b = node->parts[1];
        const auto op = node->kind == EdifyNode::Equal ? PropertyComparison::Equal
                                                       : PropertyComparison::NotEqual;
        if (!PropertyOf(a).isEmpty() && b->kind == EdifyNode::Text) {
            out->append({PropertyOf(a), op, b->text});
        } else if (!PropertyOf(b).isEmpty() && a->kind == EdifyNode::Text) {
            out->append({PropertyOf(b), op, a->text});
        }
        return;
    }
    // less_than_int(getprop, N) means the value is before N, and greater_than_int means the
    // reverse; e.g. greater_than_int("20", getprop("x")) records x BeforeNumber 20.
    const bool less = IsCall(node, "less_than_int");
    if ((less || IsCall(node, "greater_than_int")) && node->parts.size() == 2) {
        const Node& a = node->parts[0];
        const Node& b = node->parts[1];
        // less_than_int(N, getprop) holds when the value is after N.
        if (a->kind == EdifyNode::Text && !PropertyOf(b).isEmpty()) {
            out->append({PropertyOf(b),
                         less ? PropertyComparison::AfterNumber : PropertyComparison::BeforeNumber,
                         a->text});
        } else if (b->kind == EdifyNode::Text && !PropertyOf(a).isEmpty()) {
            out->append({PropertyOf(a),
                         less ? PropertyComparison::BeforeNumber : PropertyComparison::AfterNumber,
                         b->text});
        }
        return;
    }
    // abort's arguments are messages, so nothing below it is collected.
    if (IsCall(node, "abort")) {
        return;
    }
    // Or, And, Not, Concat and any other call are searched through their parts.
    for (const Node& part : node->parts) {
        CollectComparisons(part, out);
    }
}

// The statements of a script at the outermost level, split at ';' outside parentheses.
QList<QList<Token>> SplitStatements(const QList<Token>& tokens) {
    // Parentheses are counted, so a ';' inside a call does not split the statement; the empty
    // statements of ";;" are dropped.
    QList<QList<Token>> statements;
    QList<Token> current;
    int depth = 0;
    for (const Token& t : tokens) {
        if (t.kind == Token::Symbol && t.text == u"(") {
            ++depth;
        } else if (t.kind == Token::Symbol && t.text == u")") {
            --depth;
        } else if (t.kind == Token::Symbol && t.text == u";" && depth <= 0) {
            if (!current.isEmpty()) {
                statements << current;
            }
            current.clear();
            continue;
        }
        current << t;
    }
    if (!current.isEmpty()) {
        statements << current;
    }
    return statements;
}

// Rebuilds the text for display, with tokens joined by single spaces and strings re-quoted without
// escapes; e.g. assert ( getprop ( "a" ) == "b" ).
QString Rejoin(const QList<Token>& tokens) {
    QStringList words;
    for (const Token& t : tokens) {
        words << (t.kind == Token::String ? QLatin1Char('"') + t.text + QLatin1Char('"') : t.text);
    }
    return words.join(QLatin1Char(' '));
}

// Only assert or abort as a word counts; the same letters inside a quoted string do not.
bool NamesCheck(const QList<Token>& tokens) {
    for (const Token& t : tokens) {
        if (t.kind == Token::Word && (t.text == u"assert" || t.text == u"abort")) {
            return true;
        }
    }
    return false;
}

// Three-valued: a value, or nothing when it cannot be known without running the script.
struct Value {
    // known is false when the value depends on something the lookup or this evaluator cannot
    // answer.
    bool known = false;
    QString text;
};
Value Known(const QString& text) {
    return {true, text};
}
// In edify, any non-empty string is true; "t" stands for true and the empty string for false.
const QString kTrue = QStringLiteral("t");

bool Truthy(const Value& v) {
    return !v.text.isEmpty();
}

Value Evaluate(const Node& node, const PropertyLookup& lookup) {
    switch (node->kind) {
        case EdifyNode::Text:
            return Known(node->text);
        case EdifyNode::Or:
        // A deciding known value wins even after unknown parts: unknown || "t" is true, and
        // unknown && "" is false. Without one, any unknown part makes the result unknown.
        case EdifyNode::And: {
            const bool isOr = node->kind == EdifyNode::Or;
            bool unknown = false;
            for (const Node& part : node->parts) {
                const Value v = Evaluate(part, lookup);
                if (!v.known) {
                    unknown = true;
                } else if (Truthy(v) == isOr) {
                    return Known(isOr ? kTrue : QString());
                }
            }
            return unknown ? Value{} : Known(isOr ? QString() : kTrue);
        }
        case EdifyNode::Not: {
            const Value v = Evaluate(node->parts[0], lookup);
            // A known empty value negates to "t", and any other known value to "".
            return v.known ? Known(Truthy(v) ? QString() : kTrue) : Value{};
        }
        case EdifyNode::Equal:
        case EdifyNode::NotEqual: {
            const Value a = Evaluate(node->parts[0], lookup);
            const Value b = Evaluate(node->parts[1], lookup);
            if (!a.known || !b.known) {
                return {};
            }
            // Values compare as strings, so "1" and "01" are not equal.
            return Known((a.text == b.text) == (node->kind == EdifyNode::Equal) ? kTrue
                                                                                : QString());
        }
        case EdifyNode::Concat: {
            QString joined;
            for (const Node& part : node->parts) {
                const Value v = Evaluate(part, lookup);
                if (!v.known) {
                    // One unknown piece makes the whole concatenation unknown.
                    return {};
                }
                joined += v.text;
            }
            return Known(joined);
        }
        case EdifyNode::Call:
            break;
    }
    // abort counts as false, so "x || abort()" takes the value of x.
    if (IsCall(node, "abort")) {
        return Known(QString());  // the branch that stops the install
    }
    if (!PropertyOf(node).isEmpty()) {
        // A property the lookup has no value for is unknown, not empty.
        const std::optional<QString> value = lookup(PropertyOf(node));
        return value ? Known(*value) : Value{};
    }
    const bool less = IsCall(node, "less_than_int");
    if ((less || IsCall(node, "greater_than_int")) && node->parts.size() == 2) {
        const Value a = Evaluate(node->parts[0], lookup);
        const Value b = Evaluate(node->parts[1], lookup);
        bool okA = false;
        bool okB = false;
        // Both sides must be known and must read as integers after trimming; e.g.
        // less_than_int("9", "10") is true numerically.
        const qlonglong x = a.text.trimmed().toLongLong(&okA);
        const qlonglong y = b.text.trimmed().toLongLong(&okB);
        if (!a.known || !b.known || !okA || !okB) {
            return {};
        }
        return Known((less ? x < y : x > y) ? kTrue : QString());
    }
    // Any other call, including a getprop whose name is not literal text, is unknown.
    return {};
}

}  // namespace

QList<EdifyCheck> ParseEdifyChecks(const QString& updaterScript) {
    bool ok = false;
    const QList<Token> tokens = Tokenize(updaterScript, &ok);
    QList<EdifyCheck> checks;
    // When tokenizing fails, nothing is judged. A single check with no condition is returned if
    // the raw text mentions assert or abort.
    if (!ok) {
        // An unreadable script may hold any check: say so instead of judging a part of it.
        if (updaterScript.contains(QLatin1String("assert")) ||
            updaterScript.contains(QLatin1String("abort"))) {
            checks.append({QStringLiteral("(unreadable script)"), nullptr, {}});
        }
        return checks;
    }
    for (const QList<Token>& statement : SplitStatements(tokens)) {
        if (!NamesCheck(statement)) {
            continue;
        }
        EdifyCheck check;
        check.text = Rejoin(statement);
        const Node node = Parser(statement).Statement();
        // assert(a, b, ...) holds only when every argument holds, so the arguments become one And
        // node. An empty assert() falls through to the null-condition branch.
        if (IsCall(node, "assert") && !node->parts.isEmpty()) {
            auto all = std::make_shared<EdifyNode>();
            all->kind = EdifyNode::And;
            all->parts = node->parts;
            check.condition = all;
        } else if (node && node->kind == EdifyNode::Or && IsCall(node->parts.last(), "abort")) {
            check.condition = node;
        } else if (!IsCall(node, "ui_print")) {
            // ifelse(..., abort()), a check nested in a block: present, never judged.
            check.condition = nullptr;
        } else {
            // A statement that parses as a ui_print call is not counted as a check.
            continue;
        }
        // A null condition adds no comparisons.
        CollectComparisons(check.condition, &check.comparisons);
        checks << check;
    }
    return checks;
}

CheckOutcome EvaluateEdifyCheck(const EdifyCheck& check, const PropertyLookup& lookup) {
    // A check kept without a condition is always Unknown.
    if (!check.condition) {
        return CheckOutcome::Unknown;
    }
    const Value v = Evaluate(check.condition, lookup);
    if (!v.known) {
        return CheckOutcome::Unknown;
    }
    // A known non-empty value means the check passes; an empty one means the script would stop the
    // install.
    return Truthy(v) ? CheckOutcome::Holds : CheckOutcome::Fails;
}

}  // namespace kf
