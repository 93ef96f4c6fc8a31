/*
 * Answers the web origin's page requests, with handle_page choosing by path. Sign-in and sign-up
 * share account_page, which shows a form on GET and on POST checks it, starts a web session, sets
 * the cookie and redirects to next. desktop_link reads that cookie back and turns the session into
 * a one-time code inside a lumvo: link. The desktop and next parameters travel in the URL from one
 * step to the next, so the server keeps no state for an unfinished sign-in.
 */
#include "pages/pages.hpp"

#include "api/replies.hpp"
#include "auth/accounts.hpp"
#include "hub.hpp"
#include "pages/html.hpp"
#include "pages/site_css.hpp"
#include "util/url.hpp"

namespace lumvo::backend {

namespace {

// account_page sets this cookie and cookie_value looks for it, so both must use the same name.
constexpr std::string_view cookie_name = "lumvo_session";
constexpr std::string_view desktop_link_path = "/auth/desktop/link";

// The policy blocks scripts, inline styles and framing, so new markup must get its styling from
// the site's own style sheet.
StringResponse html_reply(http::status status, const Request& request, std::string body) {
    auto response = text_reply(status, request, std::move(body), "text/html; charset=utf-8");
    response.set("Content-Security-Policy",
                 "default-src 'none'; style-src 'self'; form-action 'self'; "
                 "frame-ancestors 'none'; base-uri 'none'");
    response.set("X-Content-Type-Options", "nosniff");
    return response;
}

// 303 makes the browser follow with a GET even after a POST, so reloading the target does not
// submit the form again.
StringResponse redirect(const Request& request, const std::string& location) {
    auto response = empty_reply(http::status::see_other, request);
    response.set(http::field::location, location);
    response.set(http::field::cache_control, "no-store");
    return response;
}

// Only paths on this site: anything else could send a signed-in user elsewhere.
std::string safe_next(const std::optional<std::string>& next) {
    // Browsers read "//host" as another site and treat a backslash like a slash, so a leading
    // slash alone proves nothing. "/help" passes; "//host/x" and "/\host" become "/".
    if (!next || next->empty() || next->front() != '/' || next->rfind("//", 0) == 0 ||
        next->find('\\') != std::string::npos)
        return "/";
    // Browsers drop tabs and line breaks from URLs, so a slash, a tab and a second slash would
    // turn into "//". A line break would also not belong in the Location header.
    for (unsigned char c : *next)
        if (c < 0x20 || c == 0x7f)
            return "/";
    return *next;
}

// Returns the first matching cookie's value, or an empty string if there is none. For "a=1;
// lumvo_session=abc" the first round takes "a=1", the second strips the leading space and returns
// "abc".
std::string cookie_value(const Request& request) {
    std::string_view cookies = request[http::field::cookie];
    while (!cookies.empty()) {
        auto semi = cookies.find(';');
        auto item = cookies.substr(0, semi);
        cookies = semi == std::string_view::npos ? std::string_view() : cookies.substr(semi + 1);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        // Requiring the '=' right after the name keeps a cookie such as "lumvo_session2" from
        // matching.
        if (item.substr(0, cookie_name.size()) == cookie_name && item.size() > cookie_name.size() &&
            item[cookie_name.size()] == '=')
            return std::string(item.substr(cookie_name.size() + 1));
    }
    return {};
}

// The part of the sign-in state carried in the URL. next is encoded in query() so that an '&'
// inside it stays part of its value.
struct FlowParams {
    bool desktop = false;
    std::string next = "/";
    std::string query() const {
        return std::string(desktop ? "desktop=1&" : "") + "next=" + percent_encode_component(next);
    }
};

// next goes through safe_next here, so the forms and the final redirect work with a path that was
// already checked.
FlowParams flow_params(const QueryParams& params) {
    FlowParams flow;
    flow.desktop = first_param(params, "desktop") == std::optional<std::string>("1");
    flow.next = safe_next(first_param(params, "next"));
    return flow;
}

// Builds the form for both pages. The flow's query is put on the form's action and on the link to
// the other page, so switching between them keeps the destination. A failed attempt shows the
// e-mail address again, but the password has to be retyped.
std::string account_form(bool signup, const FlowParams& flow, std::string_view email,
                         std::string_view error) {
    const std::string action = signup ? "/auth/signup" : "/auth/login";
    std::string body = std::string("<h1>") +
                       (signup ? "Create your Lumvo account" : "Sign in to Lumvo") + "</h1>\n";
    if (!error.empty())
        body += "<p class=\"error\" role=\"alert\">" + html::escape(error) + "</p>\n";
    // The query is escaped as well, because the '&' between its parameters stands inside an HTML
    // attribute.
    body += "<form method=\"post\" action=\"" + html::escape(action) + "?" +
            html::escape(flow.query()) +
            "\">\n<label>E-mail <input type=\"email\" name=\"email\" autocomplete=\"email\" "
            "required value=\"" +
            html::escape(email) +
            "\"></label>\n<label>Password <input type=\"password\" name=\"password\" "
            "minlength=\"8\" required autocomplete=\"" +
            (signup ? "new-password" : "current-password") +
            "\"></label>\n<button type=\"submit\">" + (signup ? "Create account" : "Sign in") +
            "</button>\n</form>\n<p>" +
            (signup ? "Already have an account? <a href=\"/auth/login?"
                    : "New to Lumvo? <a href=\"/auth/signup?") +
            html::escape(flow.query()) + "\">" + (signup ? "Sign in" : "Create an account") +
            "</a></p>\n";
    return html::page(signup ? "Create account" : "Sign in", body);
}

StringResponse account_page(Hub& hub, const Request& request, bool signup,
                            const QueryParams& query) {
    // The flow is read from the URL on POST too; the body supplies just the e-mail address and the
    // password.
    FlowParams flow = flow_params(query);
    if (request.method() == http::verb::get)
        return html_reply(http::status::ok, request, account_form(signup, flow, "", ""));
    if (request.method() != http::verb::post)
        return html_reply(http::status::method_not_allowed, request,
                          html::page("Not allowed", "<h1>Not allowed</h1>"));
    // A body that cannot be parsed gives two empty strings, which then go through the same checks
    // as typed values.
    auto form = parse_query(request.body());
    std::string email = form ? first_param(*form, "email").value_or("") : "";
    std::string password = form ? first_param(*form, "password").value_or("") : "";
    std::optional<UserRecord> user;
    std::string error;
    http::status status = http::status::ok;
    // Starts out as an error, so the check after both branches cannot take a missing session for a
    // real one.
    lumvo::Result<std::string> web_session = lumvo::make_error("no session");
    if (signup) {
        // The account and its cookie session are stored together or not at all.
        auto created =
            create_account(hub, email, password, [&](Database& db, const UserRecord& created_user) {
                // The callback can return no more than success or failure, so the session itself
                // is passed out through the captured variable.
                web_session = start_web_session(db, created_user.id);
                return web_session.has_value() ? lumvo::ok()
                                               : lumvo::Result<void>(web_session.error());
            });
        if (auto* refusal = std::get_if<AccountRefusal>(&created)) {
            error = refusal->message;
            // A storage failure is the server's fault and answers 500; other refusals concern the
            // submitted values and answer 400.
            status = refusal->store_failed ? http::status::internal_server_error
                                           : http::status::bad_request;
        } else {
            user = std::get<UserRecord>(created);
        }
    } else {
        const bool locked_out = sign_in_locked_out(hub, email);
        // During a lockout the password is not checked at all. The empty lookup is a filler:
        // locked_out is tested first below, so it is not reported as a wrong password.
        auto found = locked_out ? UserLookup(std::optional<UserRecord>())
                                : check_password(hub, email, password);
        if (locked_out) {
            error = "Too many failed sign-ins for this address. Try again later.";
            status = http::status::too_many_requests;
        } else if (!found.has_value()) {
            // An outer error means the lookup itself failed; a lookup that worked but holds no
            // user means the credentials were refused.
            error = "Signing in failed on the server. Try again.";
            status = http::status::internal_server_error;
        } else if (!found.value()) {
            // One message covers both fields, so it does not tell which of them was wrong.
            error = "Wrong e-mail address or password.";
            status = http::status::unauthorized;
        } else {
            user = found.value();
            web_session = start_web_session(hub, user->id);
        }
    }
    // A user without a session could not be recognised on the next request, so clearing the user
    // sends this case to the form with a 500.
    if (user && !web_session.has_value()) {
        user.reset();
        error = "Signing in failed on the server. Try again.";
        status = http::status::internal_server_error;
    }
    if (!user)
        return html_reply(status, request, account_form(signup, flow, email, error));
    auto response = redirect(request, flow.next);
    // 604800 seconds are 7 days. HttpOnly hides the cookie from scripts, Secure keeps it to HTTPS,
    // and Lax leaves it out of POSTs coming from other sites while still sending it when a link is
    // followed.
    response.set(http::field::set_cookie,
                 std::string(cookie_name) + "=" + web_session.value() +
                     "; Path=/; Max-Age=604800; HttpOnly; Secure; SameSite=Lax");
    return response;
}

// Needs a signed-in browser. A failed session lookup or code creation answers with a retry page,
// while a missing session leads to the login form.
StringResponse desktop_link(Hub& hub, const Request& request) {
    const auto try_again = [&] {
        return html_reply(http::status::internal_server_error, request,
                          html::page("Try again", "<h1>The sign-in link could not be made</h1>\n"
                                                  "<p>Reload this page to try again.</p>"));
    };
    auto found = web_session_user(hub, cookie_value(request));
    if (!found.has_value())
        return try_again();
    const auto& user = found.value();
    // The login page gets this page as its next, so a successful sign-in comes back here with the
    // new cookie and goes on to make the code.
    if (!user)
        return redirect(request, "/auth/login?desktop=1&next=" +
                                     percent_encode_component(desktop_link_path));
    auto code = make_one_time_code(hub, user->id);
    if (!code.has_value())
        return try_again();
    const std::string link = "lumvo://auth/callback?code=" + percent_encode_component(code.value());
    std::string body =
        "<h1>Back to the Lumvo app</h1>\n<p>You are signed in as " + html::escape(user->email) +
        ". The app should open now and finish signing in.</p>\n<p><a class=\"button\" href=\"" +
        html::escape(link) +
        "\">Open Lumvo</a></p>\n<p class=\"note\">If nothing happens, open this link by hand; "
        "it works once, for a few minutes:<br><code>" +
        html::escape(link) + "</code></p>\n";
    std::string page = html::page("Open Lumvo", body);
    // Navigate to the app's scheme without script.
    const std::string refresh =
        "<meta http-equiv=\"refresh\" content=\"0; url=" + html::escape(link) + "\">\n";
    // The frame from html::page must contain "<title>"; without it find returns npos and insert
    // throws. The tag is also the first match, since the frame puts nothing but fixed text before
    // it.
    page.insert(page.find("<title>"), refresh);
    return html_reply(http::status::ok, request, std::move(page));
}

} // namespace

// Paths match exactly, so "/help/" is not a page.
std::optional<StringResponse> handle_page(Hub& hub, const Request& request) {
    const auto target = split_target(std::string_view(request.target()));
    const std::string& path = target.path;
    // A query that cannot be parsed counts as empty, which leaves next at "/" and desktop off.
    auto query = parse_query(target.query).value_or(QueryParams{});
    if (path == "/auth/login" || path == "/auth/signup")
        return account_page(hub, request, path == "/auth/signup", query);
    // This comes after the account pages because they take POST. For the paths below, other
    // methods, HEAD included, give nullopt.
    if (request.method() != http::verb::get)
        return std::nullopt;
    if (path == desktop_link_path)
        return desktop_link(hub, request);
    if (path == "/assets/site.css") {
        auto response =
            text_reply(http::status::ok, request, std::string(site_css), "text/css; charset=utf-8");
        // Browsers may keep the style sheet for an hour, so a change to it can take that long to
        // show.
        response.set(http::field::cache_control, "max-age=3600");
        return response;
    }
    if (path == "/help")
        return html_reply(
            http::status::ok, request,
            html::page("Help", "<h1>Lumvo help</h1>\n<p>Lumvo moves text, links, images and files "
                               "between the devices of your account, encrypted on the sending "
                               "device.</p>\n<ul>\n<li>Sign in on every device with the same "
                               "account.</li>\n<li>Open the tray menu to see your devices and send "
                               "something.</li>\n<li>Files can be up to 50 MB.</li>\n</ul>\n"
                               "<p><a href=\"/contact\">Contact us</a></p>"));
    if (path == "/contact")
        return html_reply(http::status::ok, request,
                          html::page("Contact",
                                     "<h1>Contact</h1>\n<p>This is a local development "
                                     "server. Questions about Lumvo go to the team that runs "
                                     "your deployment.</p>\n<p><a href=\"/help\">Help</a></p>"));
    if (path == "/")
        return html_reply(http::status::ok, request,
                          html::page("Lumvo", "<h1>Lumvo</h1>\n<p><a href=\"/auth/login\">Sign "
                                              "in</a> · <a href=\"/auth/signup\">Create an "
                                              "account</a> · <a href=\"/help\">Help</a></p>"));
    return std::nullopt;
}

} // namespace lumvo::backend
